// The panel's test rig: seams that record the boxes and fix the clock and the program's folder, a
// panel built against the recording SDK fake, and readers of what the fake was sent.
#pragma once

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "FakeSdk.h"
#include "LiveViewControls.h"
#include "PanelSeams.h"
#include "ShellTestSupport.h"
#include "VevozIziveruradEriviz.h"
#include "controlWidget.h"
#include "support/TempDir.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\"" << l.join("\", \"").toStdString() << "\"}";
}

// The recording pane that also takes the live view's controls the panel drives; those calls are
// recorded in g_partCalls as well.
class FakeLiveViewPane : public FakePane, public LiveViewControls {
public:
    void setPointCloudEnabled(int checkState) override {
        record(QString("setPointCloudEnabled %1").arg(checkState));
    }
    void requestSave(QString folder, QString time) override { record("requestSave " + folder + " " + time); }
};

class RecordingPanelSeams : public PanelSeams {
public:
    void warning(const QString& title, const QString& text) override {
        boxes << "warning " + title + "|" + text;
    }
    void information(const QString& title, const QString& text) override {
        boxes << "information " + title + "|" + text;
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        boxes << "question " + title + "|" + text;
        return answer;
    }
    QString appDir() const override { return folder; }
    QDateTime now() const override { return clock; }
    void sleepMs(int ms) override { sleeps.push_back(ms); }
    // The dialog is not run: the test's hook sees it instead.
    int execDialog(QDialog& dialog) override {
        boxes << "exec " + dialog.windowTitle();
        if (onExec) onExec(dialog);
        return 0;
    }

    QString folder;
    QDateTime clock{QDate(2024, 3, 5), QTime(7, 8, 9)};
    bool answer = true;
    QStringList boxes;
    std::vector<int> sleeps;
    std::function<void(QDialog&)> onExec;
};

// One panel of camera 0 over a fresh fake and a temporary program folder. The per-camera tables
// are put back to their start values first.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the panel (after the test wrote its "RArez.ini" with writeIni, if it wants one).
    controlWidget& build();
    // build(), then the initialiser's last report: the gated handlers open.
    controlWidget& buildInitialised();
    void writeIni(const QString& body);
    // The main window over recording panes with this panel for camera 0, started and filled by
    // the initialiser through the fake; the pane's calls go to g_partCalls. The fake's log is
    // cleared after the fill unless keepFillCalls.
    controlWidget& startWindow(bool keepFillCalls = false);

    template <typename W>
    W* w(const char* name) {
        W* widget = panel_->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QCheckBox* box(const char* name) { return w<QCheckBox>(name); }

    // The calls the fake recorded since the last clearLog().
    std::vector<SdkCall> calls() const { return FakeSdk::instance().calls(); }
    std::vector<SdkCall> callsOf(const std::string& fn) const;
    // The property writes (id, bytes) since the last clearLog().
    std::vector<SdkCall> sets() const { return callsOf("MxSetProperty"); }
    void clearLog();

    TempDir dir_;
    RecordingPanelSeams seams_;
    std::unique_ptr<controlWidget> panel_;
    RecordingSeams shellSeams_;
    std::unique_ptr<VevozIziveruradEriviz> window_;
    controlWidget* windowPanel_ = nullptr;
};

// What the fake was asked, one line per call: the function and its scalar arguments, or for a
// property write its id and bytes ("MxSetProperty f0000007 01").
QStringList describe(const std::vector<SdkCall>& calls);

// Every per-camera table back to its start value.
void resetToolState();

std::vector<uint8_t> bytesOf(const QByteArray& b);
std::vector<uint8_t> le16(std::initializer_list<int> values);
