// Shared pieces of the upgrade tests: the offscreen application, an event-loop wait and prompts that
// record instead of asking.
#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>

#include "UpgradePrompts.h"

QApplication& qtApp();
bool processUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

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
