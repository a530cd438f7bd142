// The main window against recording fakes of the SDK, the panes and the panels: start-up, layout,
// start and stop, the camera switch and the ordered close.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <memory>

#include "FakeSdk.h"
#include "MyTitleBar.h"
#include "ShellTestSupport.h"
#include "ToolState.h"
#include "VevozIziveruradEriviz.h"

namespace {

// Every Qt log message text seen during a test, cleared in SetUp; tests search it for lines such
// as "VEXA_N    1" or "3 cameras counted".
QStringList g_messages;

// Installed as the Qt message handler for the length of each test; it drops the type and context
// and keeps only the text.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages << text;
}

// Builds the window against the fake SDK, fake panes and panels and recording seams, so each test
// can check the SDK call order, the part calls in g_partCalls and the boxes, questions, sleeps and
// exits the seams kept.
class MainWindowTest : public ::testing::Test {
protected:
    // qtApp comes first so widgets can be made. The fake SDK and g_partCalls are emptied so that
    // call lists start at this test's start-up. The previous handler is kept for TearDown.
    void SetUp() override {
        qtApp();
        FakeSdk::instance().reset();
        g_partCalls.clear();
        g_messages.clear();
        previousHandler_ = qInstallMessageHandler(captureMessages);
        resetToolWideValues();
        // One new fake pane per camera and one fake panel per camera under the given parent; the
        // fakes' calls appear in g_partCalls as "pane0.startThreads" or "panel0.run true".
        parts_.makePane = [] { return new FakePane; };
        parts_.makePanel = [](QWidget* parent) { return new FakePanel(parent); };
    }
    // Held devices are released before the window is destroyed, so no SDK call held by holdDevice
    // is still waiting when the window goes. The handler is restored only after the window is
    // gone, so messages logged while it is destroyed are still captured.
    void TearDown() override {
        FakeSdk::instance().releaseDevices();
        window_.reset();
        qInstallMessageHandler(previousHandler_);
        resetToolWideValues();
    }
    // The window writes these process-wide values; each test starts from the defaults.
    static void resetToolWideValues() {
        // These are read with load() in the tests; g_pointCloudEnabled has one entry per camera,
        // and every entry is cleared.
        g_cameraCount = 0;
        g_currentCamIndex = 0;
        g_runState = false;
        g_initFinishedCount = 0;
        g_windowDragging = false;
        for (auto& e : g_pointCloudEnabled)
            e = false;
    }

    // The fake answers the device count with this one value. The constructor runs the whole
    // start-up before it returns, so SDK calls, boxes and exits can be checked right after. The
    // reference is valid only while window_ holds this window.
    VevozIziveruradEriviz& start(uint32_t cameras) {
        FakeSdk::instance().setDeviceCounts({cameras});
        window_ = std::make_unique<VevozIziveruradEriviz>(parts_, seams_);
        return *window_;
    }
    // Start-up, then the 1 ms timer and every panel's initialiser.
    VevozIziveruradEriviz& startReady(uint32_t cameras) {
        // A timeout is recorded as a test failure, but the window is still returned so the test
        // goes on.
        VevozIziveruradEriviz& w = start(cameras);
        EXPECT_TRUE(processUntil([&] { return w.initFinished(); }));
        return w;
    }
    // Looks the widget up by object name among all the window's descendants; nullptr when no
    // widget of that type has the name.
    template <typename T>
    T* child(const char* name) {
        return window_->findChild<T*>(name);
    }
    // Names each recorded SDK call, with the device index appended when it is zero or more:
    // MxOpenDevice on device 1 gives "MxOpenDevice1", while MxInitialize, recorded with a negative
    // device, stays "MxInitialize".
    QStringList sdkCalls() const {
        QStringList names;
        for (const auto& c : FakeSdk::instance().calls())
            names << QString::fromStdString(c.function) +
                         (c.device >= 0 ? QString::number(c.device) : QString());
        return names;
    }
    // The calls from the first one named onward, used to check the closing tail without listing
    // start-up.
    QStringList callsAfter(const QString& first) const {
        QStringList all = sdkCalls();
        return all.mid(all.indexOf(first));
    }

    // Handed to the window's constructor; the factories are set in SetUp.
    ToolParts parts_;
    RecordingSeams seams_;
    // Held by pointer so tests that loop over cases can destroy the window and build a new one.
    std::unique_ptr<VevozIziveruradEriviz> window_;
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(MainWindowTest, OneCameraLayout) {
    VevozIziveruradEriviz& w = startReady(1);
    ASSERT_EQ(w.panes().size(), 1);
    ASSERT_EQ(w.panels().size(), 1);
    // With one camera the camera selector's group and the second container stay hidden and only
    // panel 0 shows.
    EXPECT_TRUE(child<QGroupBox>("groupBox_9")->isHidden());
    EXPECT_TRUE(child<QWidget>("widget_2")->isHidden());
    EXPECT_FALSE(w.panels()[0]->isHidden());
    EXPECT_EQ(child<QWidget>("widget_image")->layout()->count(), 1);
    EXPECT_EQ(w.panes()[0]->parentWidget(), child<QWidget>("widget_image"));
    // Button and selector moved out of the hidden container into the control strip.
    EXPECT_EQ(child<QPushButton>("pushButton")->parentWidget(), child<QWidget>("scrollAreaWidgetContents"));
    EXPECT_EQ(g_cameraCount.load(), 1u);
    EXPECT_TRUE(child<QPushButton>("pushButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>("pushButton")->styleSheet(), VevozIziveruradEriviz::kReadyStyle);
    // Start-up order: the SDK is initialised and counted, then camera 0 is opened and its frames
    // started.
    EXPECT_EQ(sdkCalls().mid(0, 4),
              (QStringList{"MxInitialize", "MxGetDeviceCount", "MxOpenDevice0", "MxStartFrame0"}));
    EXPECT_TRUE(g_messages.contains("VEXA_N    1"));
    EXPECT_TRUE(g_partCalls.contains("pane0.startThreads"));
    EXPECT_TRUE(g_partCalls.contains("panel0.initFinish 0"));
}

// Two cameras: both panes share the image area, each panel and pane gets its own index, and only
// the shown camera's panel is visible.
TEST_F(MainWindowTest, TwoCamerasLayoutAndCameraSwitch) {
    VevozIziveruradEriviz& w = startReady(2);
    ASSERT_EQ(w.panes().size(), 2);
    EXPECT_FALSE(child<QGroupBox>("groupBox_9")->isHidden());
    EXPECT_EQ(child<QWidget>("widget_image")->layout()->count(), 2);
    EXPECT_FALSE(w.panels()[0]->isHidden());
    EXPECT_TRUE(w.panels()[1]->isHidden());
    EXPECT_EQ(w.panels()[1]->camIndex(), 1);
    EXPECT_EQ(static_cast<FakePane*>(w.panes()[1])->index(), 1);

    // The selector's change is handled at once, so the shown panel and g_currentCamIndex are
    // checked straight after.
    child<QComboBox>("comboBox_cam")->setCurrentIndex(1);
    EXPECT_TRUE(w.panels()[0]->isHidden());
    EXPECT_FALSE(w.panels()[1]->isHidden());
    EXPECT_EQ(g_currentCamIndex.load(), 1);
}

// The window opens at the form's size, or at the screen's available area where that is smaller,
// standing in that area, with the control strip whole; maximise and restore still work.
TEST_F(MainWindowTest, TheFirstSizeIsTheFormsOrTheAvailableAreaWhicheverIsSmaller) {
    // Worked case: in a 1366x768 area the form's 1217 width fits but its 808 height does not, so
    // the window is 1217x768 at the area's origin; in a 1024-wide second screen at x 1366 the
    // width is cut too. The 1920x1080 case keeps the form's 1217x808 and leaves placement to the
    // platform.
    const struct {
        QRect area;
        QRect first;  // the null rectangle: the form's size where the platform puts it
    } cases[] = {
        {{0, 0, 1920, 1080}, {}},
        {{0, 0, 1366, 768}, {0, 0, 1217, 768}},
        {{0, 0, 1280, 800}, {0, 0, 1217, 800}},
        {{0, 27, 1366, 741}, {0, 27, 1217, 741}},      // below a panel at the top
        {{1366, 0, 1024, 768}, {1366, 0, 1024, 768}},  // a second, narrower screen
    };
    // All cases run in one test, so the window, the SDK fake and the process-wide values are reset
    // at the end of each pass rather than by SetUp.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.area.width() << "x" << c.area.height() << "+" << c.area.x() << "+" << c.area.y());
        seams_.screenArea = c.area;
        VevozIziveruradEriviz& w = startReady(1);
        if (c.first.isNull()) {
            EXPECT_EQ(w.size(), QSize(1217, 808));
        } else {
            EXPECT_EQ(w.geometry(), c.first);
        }
        const QRect first = w.geometry();
        // Showing the window and handling its events must not move or resize it.
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.geometry(), first);
        // Each named part, mapped into window coordinates, must lie wholly inside the window:
        // nothing of the control strip or image area is cut off.
        for (const char* name : {"pushButton", "scrollArea", "widget", "widget_image"}) {
            auto* part = child<QWidget>(name);
            const QRect inWindow(part->mapTo(&w, QPoint(0, 0)), part->size());
            EXPECT_TRUE(w.rect().contains(inWindow)) << name;
        }
        // The image area keeps at least 250 pixels of height, even in the 741-high area.
        EXPECT_GE(child<QWidget>("widget_image")->height(), 250);

        // Maximise must change the geometry and restore must give back exactly the first one.
        w.titleBar()->findChild<QPushButton*>("ButtonMax")->click();
        EXPECT_NE(w.geometry(), first);
        w.titleBar()->findChild<QPushButton*>("ButtonRestore")->click();
        EXPECT_EQ(w.geometry(), first);
        window_.reset();
        FakeSdk::instance().reset();
        resetToolWideValues();
    }
}

// Counts 0, 0, 1: each zero is printed and followed by one 1000 ms sleep through the seams, so
// three count calls, two sleeps and two printed lines, then one pane.
TEST_F(MainWindowTest, StartUpWaitsForACameraCountOncePerSecond) {
    FakeSdk::instance().setDeviceCounts({0, 0, 1});
    window_ = std::make_unique<VevozIziveruradEriviz>(parts_, seams_);
    EXPECT_EQ(seams_.sleeps, (std::vector<int>{1000, 1000}));
    EXPECT_EQ(seams_.printed, (QStringList{"Get device count: 0\n", "Get device count: 0\n"}));
    EXPECT_EQ(FakeSdk::instance().count("MxGetDeviceCount"), 3);
    EXPECT_EQ(window_->panes().size(), 1);
}

// The seams end the wait after the second sleep: no camera is opened, the SDK is shut down, and
// the exit code is 0 with no box.
TEST_F(MainWindowTest, SignalWhileWaitingForACameraShutsTheSdkDownAndEnds) {
    FakeSdk::instance().setDeviceCounts({0});
    seams_.endAfterSleeps = 2;
    window_ = std::make_unique<VevozIziveruradEriviz>(parts_, seams_);
    EXPECT_EQ(seams_.sleeps.size(), 2u);
    EXPECT_EQ(sdkCalls(),
              (QStringList{"MxInitialize", "MxGetDeviceCount", "MxGetDeviceCount", "MxShutdown"}));
    EXPECT_EQ(seams_.exits, std::vector<int>{0});  // not a failed start
    EXPECT_TRUE(seams_.boxes.isEmpty());
}

// Every open fails with -13, so the first camera fails; camera index 0 is shown as "Camera 1". No
// frame is started and no pane is made.
TEST_F(MainWindowTest, FailedOpenShowsItsTextShutsTheSdkDownAndExitsWithOne) {
    FakeSdk::instance().setStatus("MxOpenDevice", -13);
    start(2);
    EXPECT_EQ(seams_.boxes, QStringList{"Init Error|Can not open Camera 1 !"});
    EXPECT_EQ(seams_.exits, std::vector<int>{1});
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 1);
    EXPECT_EQ(FakeSdk::instance().count("MxStartFrame"), 0);
    EXPECT_TRUE(window_->panes().isEmpty());
}

TEST_F(MainWindowTest, SecondCameraFailingToStartNamesCameraTwo) {
    // Only camera 1's frame start fails, shown as "Camera 2"; camera 0 is not closed on its own
    // first.
    FakeSdk::instance().setStatus("MxStartFrame", 1, -1);
    start(2);
    EXPECT_EQ(seams_.boxes, QStringList{"Init Error|Can not open Camera 2 !"});
    EXPECT_EQ(seams_.exits, std::vector<int>{1});
    // Camera 0 stays open until the SDK's shut-down closes it.
    EXPECT_EQ(sdkCalls(), (QStringList{"MxInitialize", "MxGetDeviceCount", "MxOpenDevice0", "MxStartFrame0",
                                       "MxOpenDevice1", "MxStartFrame1", "MxShutdown"}));
}

TEST_F(MainWindowTest, FailedInitializeShowsItsTextAndExitsWithOne) {
    // With no initialised SDK only the shut-down follows, and the text speaks of no camera found.
    FakeSdk::instance().setStatus("MxInitialize", -1);
    start(1);
    EXPECT_EQ(seams_.boxes, QStringList{"Init Error|Not find Camera!"});
    EXPECT_EQ(seams_.exits, std::vector<int>{1});
    EXPECT_EQ(sdkCalls(), (QStringList{"MxInitialize", "MxShutdown"}));
}

// Three cameras counted: only two are opened, given panes and stored in g_cameraCount, and the cut
// is logged.
TEST_F(MainWindowTest, MoreThanTwoCamerasAreCappedWithALogLine) {
    VevozIziveruradEriviz& w = startReady(3);
    EXPECT_EQ(w.panes().size(), 2);
    EXPECT_EQ(g_cameraCount.load(), 2u);
    EXPECT_EQ(FakeSdk::instance().count("MxOpenDevice"), 2);
    bool logged = false;
    for (const QString& m : g_messages)
        logged |= m.contains("3 cameras counted");
    EXPECT_TRUE(logged) << g_messages.join("\n").toStdString();
}

TEST_F(MainWindowTest, StartAndStopToggle) {
    VevozIziveruradEriviz& w = startReady(2);
    std::vector<bool> states;
    QObject::connect(&w, &VevozIziveruradEriviz::pushButtonClicked, [&](bool b) { states.push_back(b); });
    auto* button = child<QPushButton>("pushButton");
    // Emptied so that only the calls made by the clicks are compared.
    g_partCalls.clear();

    // Starting resumes every pane in order, then sets every panel running; the selector's group is
    // enabled only while running.
    button->click();
    EXPECT_TRUE(g_runState.load());
    EXPECT_EQ(button->styleSheet(), VevozIziveruradEriviz::kRunningStyle);
    EXPECT_TRUE(child<QGroupBox>("groupBox_9")->isEnabled());
    EXPECT_EQ(g_partCalls, (QStringList{"pane0.resumeProcessing", "pane1.resumeProcessing", "panel0.run true",
                                        "panel1.run true"}));
    g_partCalls.clear();

    button->click();
    EXPECT_FALSE(g_runState.load());
    EXPECT_EQ(button->styleSheet(), VevozIziveruradEriviz::kReadyStyle);
    EXPECT_FALSE(child<QGroupBox>("groupBox_9")->isEnabled());
    EXPECT_EQ(g_partCalls, (QStringList{"pane0.pauseProcessing", "pane1.pauseProcessing", "panel0.run false",
                                        "panel1.run false"}));
    // The window's signal carries the new run state once per click.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST_F(MainWindowTest, CloseAnsweredNoDoesNothing) {
    VevozIziveruradEriviz& w = startReady(1);
    // The close question is answered no.
    seams_.answer = false;
    // The number of SDK calls before the close, to prove the refused close makes none.
    const int before = static_cast<int>(FakeSdk::instance().calls().size());
    g_partCalls.clear();
    w.close();
    // The condition never holds, so this only runs the event loop until its limit of 50 to let any
    // late close step show.
    processUntil([] { return false; }, 50);
    EXPECT_EQ(seams_.questions, QStringList{"Exit|Confirm the exit?"});
    EXPECT_TRUE(g_partCalls.isEmpty());
    EXPECT_TRUE(seams_.exits.empty());
    EXPECT_EQ(static_cast<int>(FakeSdk::instance().calls().size()), before);
}

TEST_F(MainWindowTest, CloseWithOneCameraStopsThePaneThenClosesCameraZeroAndTheSdk) {
    VevozIziveruradEriviz& w = startReady(1);
    // The close clears the shown camera's point-cloud flag at once, before any pane stops.
    g_pointCloudEnabled[0] = true;
    g_partCalls.clear();
    w.close();
    EXPECT_FALSE(g_pointCloudEnabled[0].load());
    ASSERT_TRUE(processUntil([&] { return !seams_.exits.empty(); }));
    EXPECT_EQ(seams_.exits, std::vector<int>{0});
    // Closing order: the pane stops capture and reports back, then camera 0 closes and the SDK
    // shuts down, ending with exit 0.
    EXPECT_EQ(callsAfter("MxCloseDevice0"), (QStringList{"MxCloseDevice0", "MxShutdown"}));
    EXPECT_EQ(g_partCalls, (QStringList{"pane0.stopCapture", "pane0.sglclose"}));
}

TEST_F(MainWindowTest, CloseWithTwoCamerasWaitsForBothPanesAndShutsTheSdkDownOnce) {
    VevozIziveruradEriviz& w = startReady(2);
    // Camera 1 is shown, so only its point-cloud entry is cleared by the close.
    child<QComboBox>("comboBox_cam")->setCurrentIndex(1);
    g_pointCloudEnabled[0] = true;
    g_pointCloudEnabled[1] = true;
    g_partCalls.clear();
    w.close();
    EXPECT_TRUE(g_pointCloudEnabled[0].load());  // only the shown camera's entry
    EXPECT_FALSE(g_pointCloudEnabled[1].load());
    ASSERT_TRUE(processUntil([&] { return !seams_.exits.empty(); }));
    // Extra event time, so a second shut-down or exit would be caught.
    processUntil([] { return false; }, 50);
    // Every pane stops before any reports; the cameras close in index order after both reports,
    // and the SDK shuts down once.
    EXPECT_EQ(g_partCalls,
              (QStringList{"pane0.stopCapture", "pane1.stopCapture", "pane0.sglclose", "pane1.sglclose"}));
    EXPECT_EQ(callsAfter("MxCloseDevice0"), (QStringList{"MxCloseDevice0", "MxCloseDevice1", "MxShutdown"}));
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 1);
    EXPECT_EQ(seams_.exits, std::vector<int>{0});

    // A second close while closing asks nothing more.
    w.close();
    EXPECT_EQ(seams_.questions.size(), 1);
}

// Reports are kept per pane: the SDK waits until each pane has reported at least once, and repeats
// of a report change nothing.
TEST_F(MainWindowTest, SdkWaitsWhileTheOtherCamerasPaneIsStillReading) {
    VevozIziveruradEriviz& w = startReady(2);
    // Only the first pane has reported: its reader is out, the other one may still be in the SDK.
    emit w.panes()[0]->sglclose();
    emit w.panes()[0]->sglclose();  // the same pane twice is still one pane
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 0);
    EXPECT_TRUE(seams_.exits.empty());
    emit w.panes()[1]->sglclose();
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 1);
    emit w.panes()[1]->sglclose();
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 1);
    EXPECT_EQ(seams_.exits, std::vector<int>{0});
}

// Before every panel has reported, the close asks nothing and ends with 0 without shutting down
// the SDK.
TEST_F(MainWindowTest, CloseBeforeEveryPanelReportedEndsAtOnce) {
    start(1);
    ASSERT_FALSE(window_->initFinished());
    window_->close();
    EXPECT_TRUE(seams_.questions.isEmpty());
    EXPECT_EQ(seams_.exits, std::vector<int>{0});
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 0);
}

// A signal asks nothing: the panes stop, then the cameras and the SDK close as after "Confirm the exit?".
TEST_F(MainWindowTest, SignalWhileRunningStopsThePanesThenClosesTheCamerasWithoutAQuestion) {
    // The same close path as a confirmed close, reached with no question; the second request is
    // ignored.
    VevozIziveruradEriviz& w = startReady(2);
    g_partCalls.clear();
    w.endOnSignal();
    w.endOnSignal();  // a second request while closing changes nothing
    ASSERT_TRUE(processUntil([&] { return !seams_.exits.empty(); }));
    EXPECT_TRUE(seams_.questions.isEmpty());
    EXPECT_EQ(g_partCalls,
              (QStringList{"pane0.stopCapture", "pane1.stopCapture", "pane0.sglclose", "pane1.sglclose"}));
    EXPECT_EQ(callsAfter("MxCloseDevice0"), (QStringList{"MxCloseDevice0", "MxCloseDevice1", "MxShutdown"}));
    EXPECT_EQ(seams_.exits, std::vector<int>{0});
}

TEST_F(MainWindowTest, SignalWhileClosingLeavesTheCloseAsItIs) {
    // A signal after a close has begun starts no second stop, and the SDK still shuts down once.
    VevozIziveruradEriviz& w = startReady(1);
    g_partCalls.clear();
    w.close();
    w.endOnSignal();
    ASSERT_TRUE(processUntil([&] { return !seams_.exits.empty(); }));
    EXPECT_EQ(g_partCalls, (QStringList{"pane0.stopCapture", "pane0.sglclose"}));
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 1);
}

// Before the 1 ms timer nothing reads the cameras: they close at once, and no thread starts after.
TEST_F(MainWindowTest, SignalBeforeTheThreadsStartClosesTheCamerasAtOnce) {
    // Before the timer fires, the signal closes camera 0 and shuts down the SDK at once; the
    // pumped events afterwards must not start the pane's threads.
    start(1);
    window_->endOnSignal();
    EXPECT_EQ(callsAfter("MxCloseDevice0"), (QStringList{"MxCloseDevice0", "MxShutdown"}));
    EXPECT_EQ(seams_.exits, std::vector<int>{0});
    processUntil([] { return false; }, 50);
    EXPECT_FALSE(g_partCalls.contains("pane0.startThreads"));
}

// A panel's read-out still talks to its camera: the cameras close only after it has reported.
TEST_F(MainWindowTest, SignalDuringThePanelReadOutClosesTheCamerasAfterIt) {
    start(1);
    // The panel read-out is begun directly rather than by the timer.
    window_->initOK();
    window_->endOnSignal();
    // The pane's report alone is not enough: the SDK waits for panel 0's init report too.
    emit window_->panes()[0]->sglclose();
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 0);
    ASSERT_TRUE(processUntil([&] { return !seams_.exits.empty(); }));
    EXPECT_TRUE(g_partCalls.contains("panel0.initFinish 0"));
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 1);
    EXPECT_EQ(seams_.exits, std::vector<int>{0});
}

// A signal while the cameras open: the cameras opened by then close at once. An open still in
// progress gets a moment; a camera that answers in it closes too and the SDK shuts down, one that
// does not answer is left to the process's end, and so is the SDK it holds.
TEST_F(MainWindowTest, SignalWhileACameraOpensClosesTheCamerasThatAnsweredAndEnds) {
    // Longer than the test waits: the camera is released when the process would end.
    constexpr int kNever = 20000;
    // holdMs is how long each call for camera 1 takes; kNever outlasts the test, so that camera
    // never answers while it runs.
    const struct {
        const char* what;
        int holdMs;  // how long each call for camera 1 takes
        QStringList closing;
    } cases[] = {
        {"camera 1 answers late", 200, {"MxCloseDevice0", "MxCloseDevice1", "MxShutdown"}},
        {"camera 1 never answers", kNever, {"MxCloseDevice0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty fake and no exits, because both cases run in one test.
        FakeSdk::instance().reset();
        FakeSdk::instance().setDeviceCounts({2});
        FakeSdk::instance().holdDevice(1, c.holdMs);
        seams_.exits.clear();
        // The signal comes once camera 1's open has begun.
        seams_.endWhen = [] { return FakeSdk::instance().count("MxOpenDevice") >= 2; };
        QStringList callsAtExit;
        // Keeps the calls as they stand at exit, then releases the held camera so its pending call
        // returns before the next case.
        seams_.onExit = [&] {
            callsAtExit = sdkCalls();
            FakeSdk::instance().releaseDevices();
        };
        window_ = std::make_unique<VevozIziveruradEriviz>(parts_, seams_);
        EXPECT_EQ(seams_.exits, std::vector<int>{0});
        EXPECT_TRUE(seams_.boxes.isEmpty());
        EXPECT_TRUE(window_->panes().isEmpty());
        // After camera 1's open, and its start when the open came back.
        const int closing = callsAtExit.indexOf("MxOpenDevice1") + (c.holdMs == kNever ? 1 : 2);
        EXPECT_EQ(callsAtExit.mid(closing), c.closing) << callsAtExit.join(" ").toStdString();
        // Destroyed here so the next case builds its own window.
        window_.reset();
    }
}

// A camera whose read-out does not come back holds only itself: the camera that answers closes at
// once; the SDK shuts down, and the process ends, only after the last camera.
TEST_F(MainWindowTest, SignalWhileOneCamerasReadOutHangsClosesTheOtherCameraFirst) {
    start(2);
    // Every call for camera 0 is held, so its panel's read-out does not come back until the
    // release below.
    FakeSdk::instance().holdDevice(0, 20000);  // released below
    window_->initOK();
    ASSERT_TRUE(processUntil([] { return g_partCalls.contains("panel1.initFinish 1"); }));
    window_->endOnSignal();
    // Camera 1 closes on its own; the SDK is not shut down and no exit happens while camera 0 is
    // held.
    ASSERT_TRUE(processUntil([] { return FakeSdk::instance().count("MxCloseDevice") == 1; }));
    processUntil([] { return false; }, 50);
    EXPECT_EQ(sdkCalls().filter("MxClose"), QStringList{"MxCloseDevice1"});
    EXPECT_EQ(FakeSdk::instance().count("MxShutdown"), 0);
    EXPECT_TRUE(seams_.exits.empty());

    // Once released, camera 0's read-out ends, camera 0 closes, then the SDK shuts down and the
    // process ends with 0.
    FakeSdk::instance().releaseDevices();
    ASSERT_TRUE(processUntil([&] { return !seams_.exits.empty(); }));
    // Camera 0's read-out ends first, then camera 0 closes.
    EXPECT_EQ(sdkCalls().filter(QRegularExpression("^Mx(Close|Shutdown)")).join(" "),
              "MxCloseDevice1 MxCloseDevice0 MxShutdown");
    EXPECT_EQ(seams_.exits, std::vector<int>{0});
}

TEST_F(MainWindowTest, EscapeClosesUnlessAWindowDragIsInProgress) {
    VevozIziveruradEriviz& w = startReady(1);
    seams_.answer = false;
    // The answer is no, so each close only records its question and the window stays.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);

    // While a window drag is in progress, Escape is ignored.
    g_windowDragging = true;
    QApplication::sendEvent(&w, &escape);
    EXPECT_TRUE(seams_.questions.isEmpty());

    g_windowDragging = false;
    // Keys other than Escape never ask to close.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&w, &other);
    EXPECT_TRUE(seams_.questions.isEmpty());

    QApplication::sendEvent(&w, &escape);
    EXPECT_EQ(seams_.questions.size(), 1);
}

// Panel notifications are passed on by pane index, and indexes with no pane are dropped: with one
// camera, index 0 clears the selection or sets the measure window (here 5 and 10), and indexes 1
// and 2 do nothing.
TEST_F(MainWindowTest, PanelNotificationsReachOnlyExistingPanes) {
    VevozIziveruradEriviz& w = startReady(1);
    g_partCalls.clear();
    emit w.panels()[0]->setreFlash(0);
    emit w.panels()[0]->setreFlash(1);
    emit w.panels()[0]->sigValueChanged(0, 5, 10);
    emit w.panels()[0]->sigValueChanged(2, 5, 10);
    EXPECT_EQ(g_partCalls, (QStringList{"pane0.clearSelection", "pane0.setMeasureWindow 5 10"}));
    // intVectorAt gives nullptr for any index outside the panes, negative ones included.
    EXPECT_EQ(w.intVectorAt(0), w.panes()[0]);
    EXPECT_EQ(w.intVectorAt(1), nullptr);
    EXPECT_EQ(w.intVectorAt(-1), nullptr);
}

TEST_F(MainWindowTest, UpgradeDisablesTheStartButton) {
    VevozIziveruradEriviz& w = startReady(1);
    // An upgrade from a panel disables the start button and gives it the disabled style.
    emit w.panels()[0]->sigUpgrade();
    auto* button = child<QPushButton>("pushButton");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->styleSheet(), VevozIziveruradEriviz::kDisabledStyle);
}

TEST_F(MainWindowTest, InitReportsAreCountedNotCameras) {
    // Until init reports arrive, the start button is disabled. With two cameras, two reports from
    // panel 0 are enough: reports are counted, and which panel sent them is not checked.
    VevozIziveruradEriviz& w = start(2);
    auto* button = child<QPushButton>("pushButton");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->styleSheet(), VevozIziveruradEriviz::kDisabledStyle);
    w.slotInitFinish(0);
    EXPECT_FALSE(w.initFinished());
    w.slotInitFinish(0);
    EXPECT_TRUE(w.initFinished());
    EXPECT_TRUE(button->isEnabled());
}

}  // namespace
