// What the parameter panel asks of the person, the clock and the disk, behind one object so tests
// answer the boxes, fix the time, point the settings and save folders elsewhere and skip the waits.
#pragma once

#include <QDateTime>
#include <QString>

class QDialog;
class QWidget;

class PanelSeams {
public:
    virtual ~PanelSeams() = default;

    // A warning box without parent and one Ok button (also the default).
    virtual void warning(const QString& title, const QString& text);
    // An information box without parent and one Ok button.
    virtual void information(const QString& title, const QString& text);
    // A question with Yes and No; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
    // The program's folder: "RArez.ini" and the save folders are found there.
    virtual QString appDir() const;
    virtual QDateTime now() const;
    virtual void sleepMs(int ms);
    // Runs a dialog modally.
    virtual int execDialog(QDialog& dialog);
};

// The seams of the running program.
PanelSeams& defaultPanelSeams();
