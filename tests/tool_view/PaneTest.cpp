// The processing thread and the display pane with the recording fake (under Xvfb): signal order per
// run state, the displayed false colour, what reaches the recorder, snapshots through the GUI thread,
// the measurement, probes and the cooperative close chain.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <mutex>

#include "FakeViewServices.h"
#include "ImageWidget.h"
#include "QCycleSaveImage.h"
#include "QtPrint.h"
#include "ToolState.h"
#include "ViewGlobals.h"
#include "support/TempBus.h"  // eventually()
#include "support/TempDir.h"

namespace {

// Runs the GUI thread's queued work until pred holds.
template <typename Pred>
bool spinUntil(Pred pred, int timeoutMs = kPatienceMs) {
    // processEvents on each poll lets queued signals reach GUI-thread slots before pred is
    // checked.
    return eventually(
        [&] {
            QCoreApplication::processEvents();
            return pred();
        },
        timeoutMs);
}

// The per-camera globals outlive each test, so they go back to depth-only display with colour
// bounds 250–1450. These are the bounds the colour checks configure in DepthColourTable.
// g_dataMode and the measure point are not reset here; the tests that change them restore them.
void resetTables() {
    for (int c = 0; c < kMaxCameras; ++c) {
        g_depthImageEnabled[c] = true;
        g_irImageEnabled[c] = false;
        g_rgbImageEnabled[c] = false;
        g_pointCloudEnabled[c] = false;
        g_measureEnabled[c] = false;
        g_measurePointSet[c] = false;
        g_maxDepth[c] = 0;
        g_slopeMin[c] = 250;
        g_slopeMax[c] = 1450;
        g_blackBackground[c] = true;
    }
    g_currentCamIndex = 0;
    g_depthMarkX = g_depthMarkY = g_irMarkX = g_irMarkY = 0;
}

// Depth is 1000 everywhere and IR 2000 on a 64 × 48 image. algo is declared after fake, so it is
// destroyed before fake.
class Processing : public ::testing::Test {
protected:
    void SetUp() override {
        resetTables();
        fake.setImage<uint16_t>(MxDepthFrame, 64, 48, 1000);
        fake.setImage<uint16_t>(MxIRFrame, 64, 48, 2000);
    }
    // First the reader thread is released and joined, then the processing thread is interrupted
    // and joined. Only after that are the tables reset.
    void TearDown() override {
        algo.enableCaptureOption();
        algo.reader()->wait();
        algo.requestInterruption();
        algo.wait();
        resetTables();
    }
    // Connections made without a context object run in the emitting thread, so the log is guarded
    // by this mutex.
    std::mutex signalMutex;
    std::vector<std::string> signalsSeen;
    FakeViewServices fake;
    AlgoThread algo{fake};
};

TEST_F(Processing, SignalOrderPerRunState) {
    // Fixture members, captured through this: the processing thread may signal until TearDown stops it.
    std::mutex& m = signalMutex;
    std::vector<std::string>& seen = signalsSeen;
    auto note = [this](const char* s) {
        std::lock_guard<std::mutex> lock(signalMutex);
        signalsSeen.push_back(s);
    };
    QObject::connect(&algo, &AlgoThread::PointCloudUpdateSignal, [note] { note("cloud"); });
    QObject::connect(&algo, &AlgoThread::sigRefresh, [note] { note("refresh"); });
    QObject::connect(&algo, &AlgoThread::RefreshImage, [note] { note("image"); });
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return seen.size();
    };
    algo.startThreads();
    // Right after startThreads the thread is paused: no signal arrives within 100 ms.
    EXPECT_FALSE(eventually([&] { return count() > 0; }, 100));  // paused
    algo.setRunState(1);
    ASSERT_TRUE(eventually([&] { return count() >= 6; }, kPatienceMs));
    algo.setRunState(2);
    // Let the cycle under way when the state changed end with its signals.
    size_t settled = count();
    // The loop ends only after 200 ms with no new signal. The test therefore needs run state 2 to
    // stop signalling.
    while (eventually([&] { return count() != settled; }, 200))
        settled = count();
    {
        std::lock_guard<std::mutex> lock(m);
        // Only the first two cycles, both from run state 1, are compared. Each cycle is cloud,
        // refresh, image.
        seen.resize(6);
        EXPECT_EQ(seen, (std::vector<std::string>{"cloud", "refresh", "image", "cloud", "refresh", "image"}));
        seen.clear();
    }
    // In run state 0 every signal must be a refresh.
    algo.setRunState(0);
    ASSERT_TRUE(eventually([&] { return count() >= 3; }, kPatienceMs));
    std::lock_guard<std::mutex> lock(m);
    for (const auto& s : seen)
        EXPECT_EQ(s, "refresh");
}

// getSelectedFrames fails before any frame set exists. Once a set arrives, the depth is delivered
// as 8-bit RGB in the table's colour for 1000, and the probe is at 64/2, 48/2.
TEST_F(Processing, DisplayAndRegionFrames) {
    cv::Mat depth, region;
    EXPECT_FALSE(algo.getSelectedFrames(true, &depth, false, nullptr, false, nullptr, false, nullptr, false,
                                        nullptr, false, nullptr));
    g_measureEnabled[0] = true;  // the measurement asks for the raw depth of every set
    algo.startThreads();
    algo.setRunState(0);
    ASSERT_TRUE(eventually(
        [&] {
            return algo.getSelectedFrames(true, &depth, false, nullptr, false, nullptr, false, nullptr, false,
                                          nullptr, false, nullptr);
        },
        kPatienceMs));
    ASSERT_EQ(depth.type(), CV_8UC3);
    DepthColourTable t;
    t.configure(250, 1450, true);
    const uint8_t* c = t.rgb(1000);
    EXPECT_EQ(depth.at<cv::Vec3b>(2, 2), cv::Vec3b(c[0], c[1], c[2]));
    EXPECT_EQ(g_depthMarkX.load(), 32);  // the first set centres the probe
    EXPECT_EQ(g_depthMarkY.load(), 24);

    // The rectangle is x, y, width, height: 60..63 × 44..47 ends on the last pixel of 64 × 48. So
    // (3, 3) of the region is pixel (63, 47), and x = 61 would run to 64.
    ASSERT_TRUE(algo.getRegionFrame(&region, {60, 44, 4, 4}));
    EXPECT_EQ(region.at<uint16_t>(3, 3), 1000);
    EXPECT_FALSE(algo.getRegionFrame(&region, {61, 44, 4, 4}));  // partly outside
    EXPECT_FALSE(algo.getRegionFrame(&region, {-1, 0, 4, 4}));
}

// A stream the camera stopped sending is not recorded again from its last image, while the streams
// that still come are.
TEST_F(Processing, TheRecorderGetsOnlyTheStreamsThatCame) {
    // The fixed clock names the recording folder. The reported free space is always 100, and the
    // low-disk warning does nothing.
    TempDir dir;
    RecorderEnvironment env;
    env.appFolder = QString::fromStdString(dir.path());
    env.now = [] { return QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10)); };
    env.freeSpaceGiB = [](const QString&) { return int64_t{100}; };
    env.warnLowDisk = [] {};
    QCycleSaveImage images(env);
    images.setCapacity(8);
    images.prepareFolders(false, true, false, "png", "ppm", "png");  // depth only: one file per depth frame
    images.beginRecording();
    images.start();
    algo.recorderFeed().setRecorders(&images, nullptr);
    // IR still comes from the camera but is not recorded, so handled sets keep rising after depth
    // stops.
    g_irImageEnabled[0] = true;
    g_imageRecording = true;
    const QDir depthFolder(env.appFolder + "//Save//Image//depth//2024_05_01_13_45_10");
    auto depthFiles = [&] { return depthFolder.entryList(QDir::Files).size(); };
    algo.startThreads();
    algo.setRunState(0);
    ASSERT_TRUE(eventually([&] { return depthFiles() >= 3; }, kPatienceMs));

    fake.setFrame(MxDepthFrame, ScriptedFrame{MX_STATUS_NO_DATA, {}, 0, 0, -1});
    // Past the sets that held a depth frame when it stopped (at most a ring's worth).
    const int handled = images.handledFrames();
    // Waiting 10 more sets, more than the ring capacity of 8, lets the sets still holding depth
    // drain before files are counted.
    ASSERT_TRUE(eventually([&] { return images.handledFrames() >= handled + 10; }, kPatienceMs));
    const int files = depthFiles();
    const int later = images.handledFrames();
    ASSERT_TRUE(eventually([&] { return images.handledFrames() >= later + 10; }, kPatienceMs));
    EXPECT_EQ(depthFiles(), files);
    // images is a local the processing thread writes into, so recording and both threads are
    // stopped here, before it is destroyed. TearDown repeats the joins on threads that have
    // already finished.
    g_imageRecording = false;
    images.stop();
    algo.enableCaptureOption();
    algo.reader()->wait();
    algo.requestInterruption();
    algo.wait();
}

struct SaveCase {
    const char* name;
    bool folderExists;
    SnapshotNotice::Kind kind;
};
class Saving : public Processing, public ::testing::WithParamInterface<SaveCase> {};
// The snapshot is taken on camera 1 with IR enabled. The notice is delivered through the GUI
// thread, so the test spins the event loop. File names carry the camera index, with IR saved as
// png and depth as ppm.
TEST_P(Saving, SnapshotRunsInTheGuiThread) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path()) + (GetParam().folderExists ? "" : "/missing");
    g_irImageEnabled[1] = true;
    algo.setCamIndex(1);
    algo.startThreads();
    algo.setRunState(0);
    algo.requestSave(folder, QStringLiteral("t1"));
    ASSERT_TRUE(spinUntil([&] { return !fake.notices().empty(); }));
    const SnapshotNotice n = fake.notices()[0];
    EXPECT_EQ(n.kind, GetParam().kind);
    if (GetParam().folderExists) {
        EXPECT_EQ(n.text, "Save success in /app/SaveImage/t1");
        EXPECT_TRUE(QFile::exists(folder + "/Vexa1_IR_t1.png"));
        EXPECT_TRUE(QFile::exists(folder + "/Vexa1_Depth_t1.ppm"));
    } else {
        // When the folder is missing, the warning names the depth file that could not be written.
        EXPECT_TRUE(n.text.contains("Vexa1_Depth_t1.ppm"));
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, Saving,
                         ::testing::Values(SaveCase{"written", true, SnapshotNotice::Success},
                                           SaveCase{"unwritable", false, SnapshotNotice::Warning}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pane is shown so its labels have real sizes for the click and fit maths. It is destroyed
// before the tables are reset.
class Pane : public ::testing::Test {
protected:
    void SetUp() override {
        resetTables();
        fake.setImage<uint16_t>(MxDepthFrame, 64, 48, 1000);
        fake.setImage<uint16_t>(MxIRFrame, 64, 48, 2000);
        pane = std::make_unique<ImageWidget>(nullptr, fake);
        pane->setDeviceIndex(0);
        pane->resize(900, 600);
        pane->show();
    }
    void TearDown() override {
        pane.reset();
        resetTables();
    }
    void start() {
        pane->startThreads();
        pane->resumeProcessing();
    }
    // Waits until the named label holds a pixmap, meaning at least one image reached it.
    bool shows(const char* label) {
        return spinUntil([&] { return !pane->label(label)->pixmap(Qt::ReturnByValue).isNull(); });
    }
    FakeViewServices fake;
    std::unique_ptr<ImageWidget> pane;
};

// With the default tables only the depth container is visible. The displayed pixel has the table's
// colour for 1000.
TEST_F(Pane, ShowsTheDepthInFalseColour) {
    start();
    ASSERT_TRUE(shows("depth"));
    const QImage img = pane->label("depth")->pixmap(Qt::ReturnByValue).toImage();
    DepthColourTable t;
    t.configure(250, 1450, true);
    const uint8_t* c = t.rgb(1000);
    EXPECT_EQ(img.pixel(2, 2), qRgb(c[0], c[1], c[2]));
    EXPECT_TRUE(pane->container("widget_depth")->isVisible());
    EXPECT_FALSE(pane->container("widget_ir")->isVisible());
    EXPECT_FALSE(pane->container("widget_pointcloud")->isVisible());
}

// g_dataMode is not covered by resetTables, so the test restores it itself.
TEST_F(Pane, IrGoesToTheSecondContainerInDataModeTwo) {
    g_irImageEnabled[0] = true;
    g_dataMode[0] = 2;
    start();
    ASSERT_TRUE(shows("ir_2"));
    EXPECT_TRUE(pane->container("widget_ir_2")->isVisible());
    EXPECT_FALSE(pane->container("widget_ir")->isVisible());
    g_dataMode[0] = 0;
}

TEST_F(Pane, ProbeAndMeasurementClicks) {
    start();
    ASSERT_TRUE(shows("depth"));
    QLabel* depth = pane->label("depth");
    auto press = [&](QPoint at, Qt::MouseButton b) {
        QMouseEvent e(QEvent::MouseButtonPress, at, depth->mapToGlobal(at), b, b, Qt::NoModifier);
        QApplication::sendEvent(depth, &e);
    };
    const int midY = depth->height() / 2;
    press({depth->width() / 2, midY}, Qt::RightButton);
    // The label position is scaled to image pixels with integer division: x · 64 / width and y ·
    // 48 / height.
    EXPECT_EQ(g_depthMarkX.load(), depth->width() / 2 * 64 / depth->width());
    EXPECT_EQ(g_depthMarkY.load(), midY * 48 / depth->height());

    press({5, midY}, Qt::LeftButton);  // measurement off: nothing
    EXPECT_FALSE(g_measurePointSet[0]);
    g_measureEnabled[0] = true;
    press({5, midY}, Qt::LeftButton);
    EXPECT_FALSE(g_measurePointSet[0]);  // 5 - 10/2 = 0 is not inside
    press({6, midY}, Qt::LeftButton);
    EXPECT_TRUE(g_measurePointSet[0]);
}

// Depth is 1000 at every pixel. The measure point is restored at the end because resetTables does
// not cover it.
TEST_F(Pane, MeasurementReportsOverAPeriod) {
    QSignalSpy measured(pane.get(), &ImageWidget::sglMeasure);
    g_measureEnabled[0] = true;
    g_measurePointSet[0] = true;
    g_measurePointX = 10;
    g_measurePointY = 10;
    g_maxDepth[0] = 3000;
    pane->setMeasureWindow(4, 3);
    start();
    ASSERT_TRUE(spinUntil([&] { return measured.count() >= 1; }));
    EXPECT_EQ(measured[0][0].toString(), "1000");
    EXPECT_EQ(measured[0][1].toString(), "0");
    EXPECT_EQ(measured[0][2].toString(), "0");
    g_measurePointX = 0;
    g_measurePointY = 0;
}

// Checked sets view mode 1 and run state 1, and PartiallyChecked leaves the run state unchanged.
// Unchecked sets view mode 0 and run state 0, even after a pause.
TEST_F(Pane, PointCloudSwitch) {
    start();
    pane->setPointCloudEnabled(Qt::Checked);
    EXPECT_TRUE(g_pointCloudEnabled[0]);
    EXPECT_EQ(g_pointCloudViewMode.load(), 1);
    EXPECT_EQ(pane->processing()->runState(), 1);
    pane->setPointCloudEnabled(Qt::PartiallyChecked);
    EXPECT_EQ(pane->processing()->runState(), 1);
    pane->pauseProcessing();
    pane->setPointCloudEnabled(Qt::Unchecked);  // also while stopped: processing resumes
    EXPECT_FALSE(g_pointCloudEnabled[0]);
    EXPECT_EQ(g_pointCloudViewMode.load(), 0);
    EXPECT_EQ(pane->processing()->runState(), 0);
}

// Both threads must have finished once the signal arrives, and no second close signal may follow
// within 100 ms.
TEST_F(Pane, StopCaptureClosesTheChainOnce) {
    QSignalSpy closed(pane.get(), &ImageWidget::sglclose);
    start();
    ASSERT_TRUE(shows("depth"));
    pane->stopCapture();
    ASSERT_TRUE(spinUntil([&] { return closed.count() >= 1; }));
    EXPECT_TRUE(pane->processing()->isFinished());
    EXPECT_TRUE(pane->processing()->reader()->isFinished());
    EXPECT_FALSE(spinUntil([&] { return closed.count() > 1; }, 100));
}

struct FitCase {
    int W, H, cols, rows;
    LabelFit fit;
};
class FitLabel : public ::testing::TestWithParam<FitCase> {};
// The ratios are image size over container size, taken as 0 for an empty container so no division
// by zero occurs.
TEST_P(FitLabel, Geometry) {
    const FitCase& c = GetParam();
    const float rx = c.W > 0 ? static_cast<float>(c.cols) / c.W : 0;
    const float ry = c.H > 0 ? static_cast<float>(c.rows) / c.H : 0;
    const LabelFit f = fitLabelGeometry(c.W, c.H, c.cols, c.rows, rx, ry);
    EXPECT_EQ(f.width, c.fit.width);
    EXPECT_EQ(f.height, c.fit.height);
    EXPECT_EQ(f.x, c.fit.x);
    EXPECT_EQ(f.y, c.fit.y);
}
// The label is centred with truncation. In a 1000-wide container, (1000 - 630) / 2 = 185; in a
// 1000-tall one, (1000 - 473) / 2 = 263. Any zero size gives an all-zero fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitLabel,
    ::testing::Values(FitCase{640, 480, 640, 480, {630, 473, 5, 3}},     // k = 7
                      FitCase{1000, 480, 640, 480, {630, 473, 185, 3}},  // wide container
                      FitCase{640, 1000, 640, 480, {630, 473, 5, 263}},  // tall container
                      FitCase{0, 480, 640, 480, {0, 0, 0, 0}},           // collapsed
                      FitCase{640, 0, 640, 480, {0, 0, 0, 0}}, FitCase{640, 480, 0, 0, {0, 0, 0, 0}}));

struct PointCase {
    QPoint at;
    QSize label;
    int cols, rows;
    QPoint image;
};
class LabelPoint : public ::testing::TestWithParam<PointCase> {};
// The first case scales 315 · 640 / 630 = 320 and 236 · 480 / 473 ≈ 239.5, which is truncated to
// 239. An empty label width or an empty image gives (0, 0).
TEST_P(LabelPoint, ToImagePixels) {
    const PointCase& c = GetParam();
    const cv::Mat image = c.cols ? cv::Mat(c.rows, c.cols, CV_8UC1) : cv::Mat();
    EXPECT_EQ(labelToImage(c.at, c.label, image), c.image);
}
INSTANTIATE_TEST_SUITE_P(Cases, LabelPoint,
                         ::testing::Values(PointCase{{315, 236}, {630, 473}, 640, 480, {320, 239}},
                                           PointCase{
                                               {10, 10}, {0, 473}, 640, 480, {0, 0}},  // collapsed label
                                           PointCase{{10, 10}, {630, 473}, 0, 0, {0, 0}}));

}  // namespace

// The library is loaded once, before QApplication. Tests that build panes need the application to
// exist first.
int main(int argc, char** argv) {
    // Keeps Mesa's driver loaded at exit so that the leak checker can name its frames (see lsan-gl.supp).
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
