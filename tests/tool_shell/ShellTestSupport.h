// Shared pieces of the shell's tests: the Qt application (offscreen), seams that record instead of
// asking or exiting, and recording fakes of the display pane and the parameter panel.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "CameraPane.h"
#include "CameraPanel.h"
#include "ShellSeams.h"
#include "support/OffscreenApp.h"

// Replaces boxes, questions, sleeps, exits and console output with lists that tests inspect.
// information and warning both append "title|text" to boxes. question records its text and returns
// answer, which defaults to true.
class RecordingSeams : public ShellSeams {
public:
    void information(const QString& title, const QString& text) override { boxes << title + "|" + text; }
    void warning(const QString& title, const QString& text) override { boxes << title + "|" + text; }
    bool question(QWidget*, const QString& title, const QString& text) override {
        questions << title + "|" + text;
        return answer;
    }
    // Records the code and runs onExit if it is set, then returns. The code under test therefore
    // keeps running after the call unless onExit stops it.
    void exitProcess(int code) override {
        exits.push_back(code);
        if (onExit) onExit();
    }
    void sleepMs(int ms) override { sleeps.push_back(ms); }
    // A signal arrives during the sleep numbered endAfterSleeps (never when negative).
    bool endRequested() override {
        if (endWhen) return endWhen();
        // With endAfterSleeps at 2, this is false after zero or one sleeps and true once two are
        // recorded. At -1 it is never true. endWhen, when set, overrides both.
        return endAfterSleeps >= 0 && static_cast<int>(sleeps.size()) >= endAfterSleeps;
    }
    void print(const QString& text) override { printed << text; }
    QRect availableScreenArea() override { return screenArea; }

    bool answer = true;
    // Returned by availableScreenArea so that window placement can be tested against a known
    // 1920x1080 screen.
    QRect screenArea{0, 0, 1920, 1080};
    int endAfterSleeps = -1;
    std::function<bool()> endWhen;  // when set, says whether a signal has come instead
    std::function<void()> onExit;
    QStringList boxes;
    QStringList questions;
    QStringList printed;
    std::vector<int> exits;
    std::vector<int> sleeps;
};

// What the fakes were asked, in order, e.g. "pane1.stopCapture".
extern QStringList g_partCalls;

// Each override logs "pane<index>.<call>" in g_partCalls. index_ stays -1 until setDeviceIndex, so
// earlier calls log as pane-1.
class FakePane : public CameraPane {
public:
    void setDeviceIndex(int index) override {
        index_ = index;
        g_partCalls << QString("pane%1.setDeviceIndex").arg(index);
    }
    void startThreads() override { record("startThreads"); }
    void pauseProcessing() override { record("pauseProcessing"); }
    void resumeProcessing() override { record("resumeProcessing"); }
    // The threads end later: sglclose arrives through the event loop.
    void stopCapture() override {
        record("stopCapture");
        // The zero-delay timer fires only when the event loop runs, and with this as context it is
        // dropped if the pane is destroyed first. The sglclose entry is logged before the emit, so
        // it precedes anything the signal's receivers record.
        QTimer::singleShot(0, this, [this] {
            g_partCalls << QString("pane%1.sglclose").arg(index_);
            emit sglclose();
        });
    }
    void clearSelection() override { record("clearSelection"); }
    void setMeasureWindow(int window, int period) override {
        record(QString("setMeasureWindow %1 %2").arg(window).arg(period));
    }
    int index() const { return index_; }

protected:
    void record(const QString& what) { g_partCalls << QString("pane%1.%2").arg(index_).arg(what); }

private:
    int index_ = -1;
};

// Each slot logs "panel<camIndex>.<text>", with its arguments folded into the text so tests can
// compare plain strings.
class FakePanel : public CameraPanel {
public:
    using CameraPanel::CameraPanel;
    void slotPushButtonClicked(bool run) override { record(run ? "run true" : "run false"); }
    void slotMeasure(QString, QString, QString) override { record("measure"); }
    void slotClear() override { record("clear"); }
    void slotMeasuringRange(QStringList items) override { record("ranges " + items.join(",")); }
    void slotDepthRange(int r) override { record(QString("depthRange %1").arg(r)); }
    void slotRangValue(int a, int b, int c, int d) override {
        record(QString("rangValue %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(d));
    }
    void slotDataMode(int m) override { record(QString("dataMode %1").arg(m)); }
    // Records only three fields: effectiveMaxDepth[1] of the first range, rangeGroup of the second
    // and effectiveMaxDepth[0] of the third.
    void slotWDRMode(MxMeasuringRange& r0, MxMeasuringRange& r1, MxMeasuringRange& r2) override {
        record(QString("wdr %1 %2 %3")
                   .arg(r0.effectiveMaxDepth[1])
                   .arg(r1.rangeGroup)
                   .arg(r2.effectiveMaxDepth[0]));
    }
    void slotResolution(int r) override { record(QString("resolution %1").arg(r)); }
    // All eleven flags are ignored; only the fact of the call is recorded.
    void slotAfterProcess(bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool) override {
        record("afterProcess");
    }
    void slotSnFwFlash(QString sn, QString fw, QString flash) override {
        record("ids " + sn + "," + fw + "," + flash);
    }
    void slotIrBG(bool on) override { record(on ? "irBG true" : "irBG false"); }
    void slotSync(bool on) override { record(on ? "sync true" : "sync false"); }
    void slotBGValue(int v) override { record(QString("bg %1").arg(v)); }
    void slotInitFinish(int cam) override { record(QString("initFinish %1").arg(cam)); }

private:
    void record(const QString& what) { g_partCalls << QString("panel%1.%2").arg(camIndex()).arg(what); }
};
