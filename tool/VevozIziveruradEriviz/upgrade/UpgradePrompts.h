// The boxes and file choice of the upgrade dialogs, behind one object so tests can answer them.
#pragma once

#include <QString>

class QWidget;

class UpgradePrompts {
public:
    virtual ~UpgradePrompts() = default;
    // A warning box with the single button OK.
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    // A question with Yes and No and no default; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
    // An open-file dialog; empty when nothing was chosen.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& folder,
                             const QString& filter);
};

UpgradePrompts& defaultUpgradePrompts();
