// Shared pieces of the upgrade tests: the offscreen application, an event-loop wait and prompts that
// record instead of asking.
#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>

#include "UpgradePrompts.h"
#include "support/OffscreenApp.h"

class RecordingPrompts : public UpgradePrompts {
public:
    void warning(QWidget*, const QString& title, const QString& text) override {
        boxes << title + "|" + text;
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        boxes << title + "|" + text;
        return answer;
    }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return chosen; }

    bool answer = true;
    QString chosen;
    QStringList boxes;
};
