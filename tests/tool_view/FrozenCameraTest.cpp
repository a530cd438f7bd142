// A pane's reader and processing threads and its recorders, with the real SDK, against a morvex-vcam
// process that is frozen (SIGSTOP) while recording and thawed again (SIGCONT): the view and the
// recorders take only the frames the camera sent. Then the tool's close of the camera.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "AlgoThread.h"
#include "Cam_Control_Single.h"
#include "QCycleSaveImage.h"
#include "QCycleSaveVideo.h"
#include "ToolState.h"
#include "ViewServices.h"
#include "support/TempBus.h"
#include "support/TempDir.h"
#include "support/VcamProcess.h"

namespace {

// Generous: sanitizers and a loaded machine slow the threads down; a passing test never waits this long.
constexpr int kPatienceMs = 20000;
// How long the camera stays frozen once the frames it sent before are through.
constexpr auto kFrozenWindow = std::chrono::seconds(3);

// The tool's debug lines, collected.
std::mutex g_linesMutex;
QStringList g_lines;
void collectLine(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines << text;
}

// What the pane showed and recorded so far.
struct Progress {
    int shown = 0;        // processed sets handed to the view
    int images = 0;       // sets the image recorder handled
    int videoFrames = 0;  // sets the video recorder handled
    bool operator==(const Progress& o) const {
        return shown == o.shown && images == o.images && videoFrames == o.videoFrames;
    }
    std::string text() const {
        std::ostringstream s;
        s << shown << " sets shown, " << images << " image sets and " << videoFrames
          << " video frames recorded";
        return s.str();
    }
};

class FrozenCamera : public ::testing::Test {
protected:
    void SetUp() override {
        previousHandler_ = qInstallMessageHandler(collectLine);
        camera_ = std::make_unique<VcamProcess>(MORVEX_VCAM_PROGRAM, bus_.path(), "VEXA_N", "FROZEN01");
        ASSERT_TRUE(camera_->running());
        ASSERT_EQ(MxInitialize(), 0);
        uint32_t count = 0;
        ASSERT_TRUE(eventually([&] { return MxGetDeviceCount(&count) == 0 && count == 1; }, kPatienceMs));
        ASSERT_EQ(Cam_Control_Single::getInstance()->initializeVEXA(0), 0);
        g_depthImageEnabled[0] = true;
        g_irImageEnabled[0] = true;

        env_.appFolder = QString::fromStdString(dir_.path());
        env_.now = [] { return QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10)); };
        env_.freeSpaceGiB = [](const QString&) { return int64_t{100}; };
        env_.warnLowDisk = [] {};
        images_ = std::make_unique<QCycleSaveImage>(env_);
        video_ = std::make_unique<QCycleSaveVideo>(env_);
        images_->setCapacity(64);
        video_->setCapacity(64);
        algo_ = std::make_unique<AlgoThread>(ToolViewServices::instance());
        algo_->setCamIndex(0);
        QObject::connect(algo_.get(), &AlgoThread::sigRefresh, [this] { ++shown_; });
        algo_->recorderFeed().setRecorders(images_.get(), video_.get());
    }

    void TearDown() override {
        if (camera_) camera_->thaw();
        stopRecording();
        stopPane();
        images_.reset();
        video_.reset();
        MxShutdown();
        camera_.reset();
        g_irImageEnabled[0] = false;
        qInstallMessageHandler(previousHandler_);
    }

    // As the panel's "Save Image" and "Save Video" switches: depth and IR, 640 x 480.
    void startRecording() {
        images_->prepareFolders(true, true, false, "png", "ppm", "png");
        images_->beginRecording();
        images_->start();
        constexpr int kMjpg = 0x47504A4D;
        video_->prepareFolders(true, true, false, kMjpg, kMjpg, kMjpg, 30, 30, 30, 640, 640, 640, 480, 480,
                               480, "avi", "avi", "avi");
        video_->beginRecording();
        video_->start();
        g_imageRecording = true;
        g_videoRecording = true;
    }
    void stopRecording() {
        g_imageRecording = false;
        g_videoRecording = false;
        if (images_) images_->stop();
        if (video_) video_->stop();
    }
    // As the pane's close: the reader stops, then the processing thread.
    void stopPane() {
        if (!algo_) return;
        algo_->enableCaptureOption();
        algo_->reader()->wait();
        algo_->requestInterruption();
        algo_->wait();
        algo_.reset();
    }

    Progress progress() const { return {shown_.load(), images_->handledFrames(), video_->handledFrames()}; }
    // Waits until the progress has stood still for quiet; false when it never did within the patience.
    bool settles(std::chrono::milliseconds quiet) const {
        Progress last = progress();
        auto since = std::chrono::steady_clock::now();
        const auto end = since + std::chrono::milliseconds(kPatienceMs);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const Progress now = progress();
            if (!(now == last)) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= quiet) {
                return true;
            }
        }
        return false;
    }
    int depthFilesWritten() const {
        return QDir(env_.appFolder + "//Save//Image//depth//2024_05_01_13_45_10")
            .entryList(QDir::Files)
            .size();
    }

    TempBus bus_;
    TempDir dir_;
    RecorderEnvironment env_;
    std::unique_ptr<VcamProcess> camera_;
    std::unique_ptr<QCycleSaveImage> images_;
    std::unique_ptr<QCycleSaveVideo> video_;
    std::unique_ptr<AlgoThread> algo_;
    std::atomic<int> shown_{0};
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(FrozenCamera, NothingIsTakenOrRecordedWhileTheCameraIsFrozenAndRecordingGoesOnWhenItThaws) {
    algo_->startThreads();
    algo_->setRunState(0);
    startRecording();
    ASSERT_TRUE(
        eventually([&] { return progress().images >= 5 && progress().videoFrames >= 5; }, kPatienceMs))
        << progress().text();

    camera_->freeze();
    // The frames the camera sent before it froze go through first.
    const bool settled = settles(std::chrono::milliseconds(1000));
    const Progress frozen = progress();
    const int filesBefore = depthFilesWritten();
    std::this_thread::sleep_for(kFrozenWindow);
    const Progress after = progress();
    EXPECT_TRUE(settled) << "the pane kept taking frames from a frozen camera";
    EXPECT_EQ(after.shown, frozen.shown)
        << "in 3 s frozen: " << (after.shown - frozen.shown) << " sets shown";
    EXPECT_EQ(after.images, frozen.images)
        << "in 3 s frozen: " << (after.images - frozen.images) << " image sets";
    EXPECT_EQ(after.videoFrames, frozen.videoFrames)
        << "in 3 s frozen: " << (after.videoFrames - frozen.videoFrames) << " video frames";
    EXPECT_EQ(depthFilesWritten(), filesBefore);
    // The view keeps the last image it showed.
    cv::Mat depth;
    ASSERT_TRUE(algo_->getSelectedFrames(true, &depth, false, nullptr, false, nullptr, false, nullptr, false,
                                         nullptr, false, nullptr));
    EXPECT_EQ(depth.size(), cv::Size(640, 480));

    camera_->thaw();
    EXPECT_TRUE(eventually(
        [&] {
            const Progress p = progress();
            return p.shown >= after.shown + 5 && p.images >= after.images + 5 &&
                   p.videoFrames >= after.videoFrames + 5;
        },
        kPatienceMs))
        << "after the thaw: " << progress().text() << "; when it froze: " << after.text();
    EXPECT_GT(depthFilesWritten(), filesBefore);
}

// The main window's close with one and two cameras, once the panes are out of the SDK: each camera
// closed once, with status 0, and no failure logged.
class CloseSequence : public ::testing::TestWithParam<int> {};
TEST_P(CloseSequence, EachCameraIsClosedOnceWithoutAFailure) {
    const int cameras = GetParam();
    TempBus bus;
    const char* serials[] = {"CLOSE001", "CLOSE002"};
    std::unique_ptr<VcamProcess> processes[2];
    for (int i = 0; i < cameras; ++i) {
        processes[i] = std::make_unique<VcamProcess>(MORVEX_VCAM_PROGRAM, bus.path(), "VEXA_N", serials[i]);
        ASSERT_TRUE(processes[i]->running());
    }
    ASSERT_EQ(MxInitialize(), 0);
    uint32_t count = 0;
    ASSERT_TRUE(
        eventually([&] { return MxGetDeviceCount(&count) == 0 && count == uint32_t(cameras); }, kPatienceMs));
    Cam_Control_Single& control = *Cam_Control_Single::getInstance();
    for (int i = 0; i < cameras; ++i)
        ASSERT_EQ(control.initializeVEXA(i), 0);

    const QtMessageHandler previous = qInstallMessageHandler(collectLine);
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }
    for (int i = 0; i < cameras; ++i) {
        EXPECT_EQ(control.shutdownVEXA(i), 0) << "camera " << i;
        MxDeviceInfo info{};
        EXPECT_EQ(Mx2_GetDeviceInfo(&info, uint32_t(i)), 0);
        EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_PRESENT) << "camera " << i << " is closed";
    }
    EXPECT_EQ(MxShutdown(), 0);
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    EXPECT_TRUE(g_lines.filter("MxCloseDevice").isEmpty()) << g_lines.join('\n').toStdString();
}
INSTANTIATE_TEST_SUITE_P(Cameras, CloseSequence, ::testing::Values(1, 2));

}  // namespace
