// The image and video recorders: numbering, files read back, the low-disk stop and the ring.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <thread>

#include "CycleRing.h"
#include "QCycleSaveImage.h"
#include "QCycleSaveVideo.h"
#include "RecorderFeed.h"
#include "ToolState.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Every stream is prepared with this MJPG code, and the files are read back with OpenCV's built-in
// MJPEG reader (`CAP_OPENCV_MJPEG`), so the tests do not depend on a system codec.
const int kMjpg = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');

// Polls `pred` every 2 ms until it holds or the deadline passes. It returns false on timeout, so
// callers assert on the result instead of hanging. The default wait is 10 s.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Builds a 16-bit single-channel image whose pixel is seed*1000 + y*257 + x*4099, wrapped to 16
// bits. For seed 1, x 1 and y 1 that gives 5356. Different seeds give different images, so a file
// read back shows which frame was written.
cv::Mat depthImage(int seed, int w = 8, int h = 6) {
    cv::Mat m(h, w, CV_16UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<uint16_t>(y, x) = static_cast<uint16_t>(seed * 1000 + y * 257 + x * 4099);
    return m;
}

// A uniform 8-bit three-channel image whose first channel is seed*10 mod 256, so seed 3 gives (30,
// 100, 200).
cv::Mat colourImage(int seed, int w = 64, int h = 48) {
    return cv::Mat(h, w, CV_8UC3, cv::Scalar(seed * 10 % 256, 100, 200));
}

// `reshape(1)` folds the channels into columns because `countNonZero` takes only single-channel
// data. Size and type are checked first so that the subtraction is valid.
bool equalImages(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() &&
           cv::countNonZero(cv::abs(a.reshape(1) - b.reshape(1))) == 0;
}

// Names only, sorted as text and not recursive, so the expected lists hold as long as a folder has
// fewer than ten numbered files.
QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

// A temporary program folder, a fixed clock and a free space the test sets.
class RecorderFixture : public ::testing::Test {
protected:
    // The recording flags are globals shared by every test, so each test starts with both off. The
    // environment hooks read the fixture's fields, so a test can move the clock or the free space
    // while the recorder runs.
    void SetUp() override {
        g_imageRecording = false;
        g_videoRecording = false;
        env_.appFolder = QString::fromStdString(dir_.path());
        env_.now = [this] { return now_; };
        env_.freeSpaceGiB = [this](const QString&) { return freeGiB_.load(); };
        env_.warnLowDisk = [this] { ++warnings_; };
    }
    // Clears the flags even after a failed assertion, so no recording stays switched on for the
    // next test.
    void TearDown() override {
        g_imageRecording = false;
        g_videoRecording = false;
    }

    // The folder name is the clock at one-second resolution, so a test that prepares again in the
    // same recorder moves `now_` by at least a second to get a fresh folder. QDir tolerates the
    // doubled separators.
    QString imageFolder(const char* stream) const {
        return env_.appFolder + "//Save//Image//" + stream + "//" + now_.toString("yyyy_MM_dd_hh_mm_ss");
    }

    TempDir dir_;
    RecorderEnvironment env_;
    // A fixed time, so folder and file names can be predicted exactly.
    QDateTime now_{QDate(2024, 5, 1), QTime(13, 45, 10)};
    // These are atomic because the recorder's thread reads the free space and counts the warnings
    // while the test thread changes and checks them.
    std::atomic<int64_t> freeGiB_{100};
    std::atomic<int> warnings_{0};
};

// Each row gives the streams that are on, then the counters i, d, r and the shared n before the
// call, then their values after it. Where two or more streams are on and their counters agree, n
// takes that value: IR and RGB at 2 with n 1 gives n 2. Where they differ, every counter drops
// back to n: IR 0 with depth 1 gives all 0. A single stream leaves everything unchanged.
TEST(FrameNumber, StreamsOfOneFrameShareANumber) {
    struct Case {
        bool ir, depth, rgb;
        int i, d, r, n;  // before
        int wantI, wantD, wantR, wantN;
    } cases[] = {
        {true, true, true, 1, 1, 1, 0, 1, 1, 1, 1},   // all written: advance
        {true, true, true, 0, 1, 1, 0, 0, 0, 0, 0},   // IR missing: stay
        {true, true, false, 1, 1, 0, 0, 1, 1, 0, 1},  // depth and IR
        {true, true, false, 0, 1, 0, 0, 0, 0, 0, 0},
        {false, true, true, 0, 1, 1, 0, 0, 1, 1, 1},   // depth and RGB
        {true, false, true, 2, 0, 2, 1, 2, 0, 2, 2},   // IR and RGB
        {false, false, true, 0, 0, 5, 0, 0, 0, 5, 0},  // one stream counts alone
        {false, true, false, 0, 7, 0, 0, 0, 7, 0, 0},
    };
    for (const Case& c : cases) {
        // The function updates its counters through references, so each case works on copies and
        // the table stays intact for the failure message.
        int i = c.i, d = c.d, r = c.r, n = c.n;
        shareFrameNumber(c.ir, c.depth, c.rgb, i, d, r, n);
        EXPECT_EQ(std::vector<int>({i, d, r, n}), std::vector<int>({c.wantI, c.wantD, c.wantR, c.wantN}))
            << c.ir << c.depth << c.rgb << " " << c.i << c.d << c.r << c.n;
    }
}

// A push before `setCapacity` is dropped. A ring of four slots reports full at three frames: of
// the five pushes only frames 2 to 4 remain. Zeroing `source` afterwards and still popping the
// original pixels shows that `push` copied the data rather than sharing the buffer.
TEST(CycleRingTest, AFullRingDropsItsOldestAndCopiesDeep) {
    CycleRing ring;
    ring.push({depthImage(9), {}, {}});  // before a capacity: ignored
    EXPECT_TRUE(ring.isEmpty());
    ring.setCapacity(4);
    cv::Mat source = depthImage(0);
    for (int k = 0; k < 5; ++k) {
        depthImage(k).copyTo(source);
        ring.push({source, {}, {}});
    }
    source.setTo(0);  // the producer reuses its buffer at once
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(ring.size(), 3);
    CycleFrame out;
    for (int k = 2; k < 5; ++k) {
        ASSERT_TRUE(ring.pop(out));
        EXPECT_TRUE(equalImages(out.ir, depthImage(k))) << k;
        EXPECT_TRUE(out.depth.empty());
    }
    EXPECT_FALSE(ring.pop(out));
}

class ImageRecorderTest : public RecorderFixture {
protected:
    // Waits for each frame to be handled before pushing the next, so the numbering is
    // deterministic. A frame that is never handled fails the test after 10 s.
    void record(QCycleSaveImage& r, const std::vector<CycleFrame>& frames) {
        for (const CycleFrame& f : frames) {
            const int before = r.handledFrames();
            r.push(f);
            ASSERT_TRUE(waitFor([&] { return r.handledFrames() == before + 1; }));
        }
    }
};

// The formats follow the order IR, depth, RGB, as the file names show: depth becomes `.ppm` and IR
// becomes `.png`. The thread starts only after the folders exist, and nothing is written until the
// global flag is set.
TEST_F(ImageRecorderTest, DepthAndIrShareNumbersAndDepthReadsBackBitExact) {
    QCycleSaveImage r(env_);
    r.setCapacity(8);
    r.prepareFolders(true, true, false, "png", "ppm", "png");
    r.beginRecording();
    r.start();
    g_imageRecording = true;
    record(r, {{depthImage(10), depthImage(0), {}},
               {depthImage(11), depthImage(1), {}},
               {depthImage(12), depthImage(2), {}}});

    // RGB is off, so its folder is never created.
    EXPECT_EQ(filesIn(imageFolder("depth")), QStringList({"0.ppm", "1.ppm", "2.ppm"}));
    EXPECT_EQ(filesIn(imageFolder("ir")), QStringList({"0.png", "1.png", "2.png"}));
    EXPECT_FALSE(QDir(env_.appFolder + "/Save/Image/rgb").exists());
    for (int k = 0; k < 3; ++k) {
        const QString path = imageFolder("depth") + QString("/%1.ppm").arg(k);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The `P5` magic shows a single-channel binary file despite the `.ppm` name, and
        // `IMREAD_UNCHANGED` keeps all 16 bits for the bit-exact compare.
        EXPECT_EQ(file.read(2), QByteArray("P5"));
        EXPECT_TRUE(equalImages(cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED), depthImage(k)));
        EXPECT_TRUE(equalImages(
            cv::imread((imageFolder("ir") + QString("/%1.png").arg(k)).toStdString(), cv::IMREAD_UNCHANGED),
            depthImage(10 + k)));
    }
}

// The middle frame has no IR image, so it takes no number. The third frame's depth then lands in
// `1.ppm`, which shows that number 1 was kept for it.
TEST_F(ImageRecorderTest, AMissingImageKeepsTheNumberForTheNextFrame) {
    QCycleSaveImage r(env_);
    r.setCapacity(8);
    r.prepareFolders(true, true, false, "png", "ppm", "png");
    r.beginRecording();
    r.start();
    g_imageRecording = true;
    record(
        r,
        {{depthImage(10), depthImage(0), {}}, {{}, depthImage(1), {}}, {depthImage(12), depthImage(2), {}}});
    EXPECT_EQ(filesIn(imageFolder("depth")), QStringList({"0.ppm", "1.ppm"}));
    EXPECT_EQ(filesIn(imageFolder("ir")), QStringList({"0.png", "1.png"}));
    EXPECT_TRUE(equalImages(cv::imread((imageFolder("depth") + "/1.ppm").toStdString(), cv::IMREAD_UNCHANGED),
                            depthImage(2)));
}

// With RGB alone the numbers run 0, 1, 2 without waiting for another stream.
TEST_F(ImageRecorderTest, OneStreamNumbersItselfAndAnEmptyFormatWritesNothing) {
    QCycleSaveImage r(env_);
    r.setCapacity(8);
    r.prepareFolders(false, false, true, "png", "ppm", "png");
    r.beginRecording();
    r.start();
    g_imageRecording = true;
    const cv::Mat rgb = colourImage(1, 8, 6);
    record(r, {{{}, depthImage(0), rgb}, {{}, depthImage(1), rgb}, {{}, depthImage(2), rgb}});
    EXPECT_EQ(filesIn(imageFolder("rgb")), QStringList({"0.png", "1.png", "2.png"}));
    EXPECT_FALSE(QDir(env_.appFolder + "/Save/Image/depth").exists());

    // Depth on without a format: nothing for depth, and the shared number waits for it.
    now_ = now_.addSecs(1);
    // Depth is on but its format is empty. Depth never writes, so the shared number never
    // advances, and both RGB frames land in `0.png`.
    r.prepareFolders(false, true, true, "png", "", "png");
    r.beginRecording();
    record(r, {{{}, depthImage(0), rgb}, {{}, depthImage(1), rgb}});
    EXPECT_TRUE(filesIn(imageFolder("depth")).isEmpty());
    EXPECT_EQ(filesIn(imageFolder("rgb")), QStringList({"0.png"}));
}

TEST_F(ImageRecorderTest, LowFreeSpaceStopsAfterWritingTheFrameInHand) {
    QCycleSaveImage r(env_);
    r.setCapacity(8);
    r.prepareFolders(false, true, false, "png", "ppm", "png");
    r.beginRecording();
    r.start();
    g_imageRecording = true;
    // The stop check passes at exactly 2 GiB. At 1 GiB the frame in hand is still written as
    // `1.ppm`, and then the flag clears and one warning is raised.
    freeGiB_ = 2;  // exactly 2 GiB goes on
    record(r, {{{}, depthImage(0), {}}});
    EXPECT_TRUE(g_imageRecording);
    freeGiB_ = 1;
    record(r, {{{}, depthImage(1), {}}});
    EXPECT_FALSE(g_imageRecording);
    EXPECT_EQ(warnings_.load(), 1);
    EXPECT_EQ(filesIn(imageFolder("depth")), QStringList({"0.ppm", "1.ppm"}));
    // Once the flag is off, a pushed frame is no longer handled: the count stays at 2 after 100
    // ms.
    r.push({{}, depthImage(2), {}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(r.handledFrames(), 2);
}

TEST_F(ImageRecorderTest, StopAndStartUnderLoadKeepTheRingConsistent) {
    QCycleSaveImage r(env_);
    r.setCapacity(4);
    r.start();
    std::atomic<bool> done{false};
    // The producer pushes as fast as it can while the main thread prepares, records and stops 30
    // times. The streams vary with k: IR on even k, RGB on every third k.
    std::thread producer([&] {
        const CycleFrame f{depthImage(1, 4, 4), depthImage(2, 4, 4), colourImage(3, 4, 4)};
        while (!done)
            r.push(f);
    });
    for (int k = 0; k < 30; ++k) {
        now_ = now_.addSecs(1);
        r.prepareFolders(k % 2 == 0, true, k % 3 == 0, "png", "ppm", "png");
        r.beginRecording();
        g_imageRecording = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g_imageRecording = false;
        r.stop();
    }
    // The recorder looks every 30 ms and may miss every short window on a loaded machine: one
    // more recording lasts until it has handled a frame.
    r.beginRecording();
    g_imageRecording = true;
    EXPECT_TRUE(waitFor([&] { return r.handledFrames() > 0; }));
    g_imageRecording = false;
    r.stop();
    done = true;
    producer.join();

    // Whatever the races did, the ring still counts right: a stop empties it, three frames fill a
    // ring of four slots, and a recording takes out exactly those.
    r.stop();
    // A frame the thread took before the stop is still written: let the count settle first.
    for (int settled = 0, last = r.handledFrames(); settled < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const int now = r.handledFrames();
        // `settled` counts consecutive 40 ms samples with no change, and any change restarts it.
        // The loop ends after about 120 ms of quiet.
        settled = now == last ? settled + 1 : 0;
        last = now;
    }
    EXPECT_TRUE(r.isEmpty());
    EXPECT_FALSE(r.isFull());
    // The flag is still off here, so the three pushed frames stay in the ring and fill its four
    // slots.
    r.beginRecording();
    const int before = r.handledFrames();
    for (int k = 0; k < 3; ++k)
        r.push({depthImage(k, 4, 4), depthImage(k, 4, 4), colourImage(k, 4, 4)});
    EXPECT_TRUE(r.isFull());
    g_imageRecording = true;
    // Setting the flag drains exactly the three waiting frames, and the count stays put after the
    // stop.
    EXPECT_TRUE(waitFor([&] { return r.handledFrames() == before + 3; }));
    EXPECT_TRUE(r.isEmpty());
    g_imageRecording = false;
    r.stop();
    EXPECT_EQ(r.handledFrames(), before + 3);
}

// The destructor must end the running thread within 200 ms, without waiting for a frame or a
// recording.
TEST_F(ImageRecorderTest, DestroyingARunningRecorderStopsItsThread) {
    auto r = std::make_unique<QCycleSaveImage>(env_);
    r->setCapacity(4);
    r->start();
    const auto start = std::chrono::steady_clock::now();
    r.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

class VideoRecorderTest : public RecorderFixture {
protected:
    // All three streams get the same codec, rate, size and `avi` extension. The arguments are
    // grouped by kind, each group in the order IR, depth, RGB.
    void prepare(QCycleSaveVideo& v, bool ir, bool depth, bool rgb, int fps = 25, int w = 64, int h = 48) {
        v.prepareFolders(ir, depth, rgb, kMjpg, kMjpg, kMjpg, fps, fps, fps, w, w, w, h, h, h, "avi", "avi",
                         "avi");
    }
    void record(QCycleSaveVideo& v, const CycleFrame& f, int count) {
        for (int k = 0; k < count; ++k) {
            const int before = v.handledFrames();
            v.push(f);
            ASSERT_TRUE(waitFor([&] { return v.handledFrames() == before + 1; }));
        }
    }
    // The frame count in the container and the number of frames actually decoded must both match,
    // and every frame must have the expected size.
    static void expectVideo(const QString& path, int frames, int w, int h) {
        cv::VideoCapture in(path.toStdString(), cv::CAP_OPENCV_MJPEG);
        ASSERT_TRUE(in.isOpened()) << path.toStdString();
        EXPECT_EQ(static_cast<int>(in.get(cv::CAP_PROP_FRAME_COUNT)), frames);
        cv::Mat frame;
        int read = 0;
        while (in.read(frame)) {
            EXPECT_EQ(frame.cols, w);
            EXPECT_EQ(frame.rows, h);
            ++read;
        }
        EXPECT_EQ(read, frames);
    }
};

TEST_F(VideoRecorderTest, TwoRecordingsGiveTwoCompleteFiles) {
    QCycleSaveVideo v(env_);
    v.setCapacity(8);
    prepare(v, false, false, true);
    v.beginRecording();
    v.start();
    g_videoRecording = true;
    record(v, {{}, {}, colourImage(1)}, 5);
    g_videoRecording = false;
    v.stop();
    // `file(2)` is the RGB stream's file. After five minutes the new file is named 13_50_10 from
    // the clock's time of day, and the first file still reads back whole.
    const QString first = v.file(2);
    expectVideo(first, 5, 64, 48);

    now_ = now_.addSecs(300);
    prepare(v, false, false, true);
    v.beginRecording();
    g_videoRecording = true;
    record(v, {{}, {}, colourImage(2)}, 7);
    g_videoRecording = false;
    v.stop();
    EXPECT_NE(v.file(2), first);
    EXPECT_TRUE(v.file(2).endsWith("/13_50_10.avi"));
    expectVideo(first, 5, 64, 48);
    expectVideo(v.file(2), 7, 64, 48);
    EXPECT_FALSE(QDir(env_.appFolder + "/Save/Video/depth").exists());
    EXPECT_FALSE(QDir(env_.appFolder + "/Save/Video/ir").exists());
}

TEST_F(VideoRecorderTest, AStreamThatGotNoFrameLeavesNoFile) {
    auto v = std::make_unique<QCycleSaveVideo>(env_);
    v->setCapacity(8);
    prepare(*v, true, true, true);
    v->beginRecording();
    v->start();
    g_videoRecording = true;
    record(*v, {{}, {}, colourImage(1)}, 2);  // only the colour stream gets frames
    g_videoRecording = false;
    v->stop();
    // Streams that never received a frame leave no file after `stop`.
    EXPECT_FALSE(QFile::exists(v->file(0)));
    EXPECT_FALSE(QFile::exists(v->file(1)));
    expectVideo(v->file(2), 2, 64, 48);

    // Switched off before any frame, ended by the next recording or by the recorder's end.
    now_ = now_.addSecs(60);
    // `prepareFolders` creates the file at once, since it exists with no recording begun.
    // Preparing again removes that unused file, and destroying the recorder removes the last one.
    prepare(*v, true, false, false);
    const QString unused = v->file(0);
    ASSERT_TRUE(QFile::exists(unused));
    now_ = now_.addSecs(60);
    prepare(*v, true, false, false);
    EXPECT_FALSE(QFile::exists(unused));
    const QString last = v->file(0);
    ASSERT_TRUE(QFile::exists(last));
    v.reset();
    EXPECT_FALSE(QFile::exists(last));
}

TEST_F(VideoRecorderTest, FramesOfTheWrongSizeOrDepthAreSkipped) {
    QCycleSaveVideo v(env_);
    v.setCapacity(8);
    prepare(v, true, true, false);
    v.beginRecording();
    v.start();
    g_videoRecording = true;
    // The expected counts are two frames in the IR file and three in depth. The 32x24 IR frame,
    // the 16-bit depth frame and the grey IR frame add nothing.
    record(v, {colourImage(1), colourImage(2), {}}, 2);
    record(v, {colourImage(1, 32, 24), depthImage(1, 64, 48), {}}, 2);  // wrong size; 16-bit
    cv::Mat grey(48, 64, CV_8UC1, cv::Scalar(7));
    record(v, {grey, colourImage(3), {}}, 1);
    g_videoRecording = false;
    v.stop();
    expectVideo(v.file(0), 2, 64, 48);
    expectVideo(v.file(1), 3, 64, 48);
}

TEST_F(VideoRecorderTest, ASizeOrRateOfZeroStillRecords) {
    QCycleSaveVideo v(env_);
    v.setCapacity(8);
    // A rate and size of zero still record, and the frames keep their own 80x60 size.
    prepare(v, false, false, true, 0, 0, 0);
    v.beginRecording();
    v.start();
    g_videoRecording = true;
    record(v, {{}, {}, colourImage(1, 80, 60)}, 4);
    g_videoRecording = false;
    v.stop();
    expectVideo(v.file(2), 4, 80, 60);
}

TEST_F(VideoRecorderTest, LowFreeSpaceStopsTheRecording) {
    QCycleSaveVideo v(env_);
    v.setCapacity(8);
    prepare(v, false, false, true);
    v.beginRecording();
    v.start();
    g_videoRecording = true;
    // With no free space the one pushed frame is still written, and then the flag clears and one
    // warning is raised.
    freeGiB_ = 0;
    record(v, {{}, {}, colourImage(1)}, 1);
    EXPECT_FALSE(g_videoRecording);
    EXPECT_EQ(warnings_.load(), 1);
    v.stop();
    expectVideo(v.file(2), 1, 64, 48);
}

TEST_F(VideoRecorderTest, ReopeningWhileFramesAreWrittenIsSafe) {
    QCycleSaveVideo v(env_);
    v.setCapacity(4);
    v.start();
    prepare(v, true, true, true);
    g_videoRecording = true;
    std::atomic<bool> done{false};
    // The producer keeps pushing while the files are reopened ten times at one-second steps, with
    // depth switched on only on even k.
    std::thread producer([&] {
        const CycleFrame f{colourImage(1), colourImage(2), colourImage(3)};
        while (!done)
            v.push(f);
    });
    for (int k = 0; k < 10; ++k) {
        now_ = now_.addSecs(1);
        prepare(v, true, k % 2 == 0, true);
        v.beginRecording();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The last recording's files hold a frame before it ends (an empty one has no index to read).
    EXPECT_TRUE(waitFor([&] { return v.framesWritten(0) > 0; }));
    done = true;
    producer.join();
    g_videoRecording = false;
    v.stop();
    cv::VideoCapture in(v.file(0).toStdString(), cv::CAP_OPENCV_MJPEG);
    EXPECT_TRUE(in.isOpened());
}

TEST(RecorderFeedTest, VideoFramesAreEightBitThreeChannelBgr) {
    struct Case {
        cv::Mat src;
        bool rgbOrder;
        bool empty;
        cv::Vec3b first;
    } cases[] = {
        {cv::Mat(2, 2, CV_8UC1, cv::Scalar(9)), false, false, {9, 9, 9}},
        {cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), true, false, {3, 2, 1}},
        {cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), false, false, {1, 2, 3}},
        {cv::Mat(2, 2, CV_16UC1, cv::Scalar(9)), false, true, {}},
        {cv::Mat(2, 2, CV_8UC4, cv::Scalar(1)), false, true, {}},
        {cv::Mat(), false, true, {}},
    };
    // `out` starts non-empty, so the empty cases show that the function clears it rather than
    // leaving old data.
    cv::Mat out(5, 5, CV_8UC3);
    for (const Case& c : cases) {
        toVideoFrame(c.src, c.rgbOrder, out);
        EXPECT_EQ(out.empty(), c.empty);
        if (!c.empty) {
            EXPECT_EQ(out.type(), CV_8UC3);
            EXPECT_EQ(out.at<cv::Vec3b>(0, 0), c.first);
        }
    }
}

TEST_F(VideoRecorderTest, TheFeedHandsEachRecorderItsKindOfFrame) {
    QCycleSaveImage images(env_);
    QCycleSaveVideo video(env_);
    images.setCapacity(8);
    video.setCapacity(8);
    images.prepareFolders(true, true, true, "png", "ppm", "png");
    prepare(video, true, true, true, 25, 8, 6);
    images.start();
    video.start();
    g_imageRecording = true;
    g_videoRecording = true;
    RecorderFeed feed;
    feed.setRecorders(&images, &video);
    // Set as R, G, B. The PNG on disk holds B, G, R, so the feed converts the colour order before
    // the image recorder writes.
    const cv::Mat rgb(6, 8, CV_8UC3, cv::Scalar(10, 20, 30));  // R, G, B
    const cv::Mat shownIr(6, 8, CV_8UC1, cv::Scalar(40));
    const cv::Mat shownDepth(6, 8, CV_8UC3, cv::Scalar(50, 60, 70));
    // The raw depth frame here is `depthImage(2)`, the one expected in `0.ppm`. The shown 8x6
    // images match the video size given to `prepare`.
    feed.feed(depthImage(1), depthImage(2), rgb, shownIr, shownDepth, true, true);
    ASSERT_TRUE(waitFor([&] { return images.handledFrames() == 1 && video.handledFrames() == 1; }));
    g_imageRecording = false;
    g_videoRecording = false;
    video.stop();
    const cv::Mat written = cv::imread((imageFolder("rgb") + "/0.png").toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));  // B, G, R on disk: colours kept
    EXPECT_TRUE(equalImages(cv::imread((imageFolder("depth") + "/0.ppm").toStdString(), cv::IMREAD_UNCHANGED),
                            depthImage(2)));
    // Each of the three video streams gets exactly one frame from the single feed call.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(video.framesWritten(k), 1) << k;
}

}  // namespace

// OpenCV's image codecs start GDAL's plugin registry on first use; its two internal locks are taken
// in either order inside GDAL, out of this code's reach.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // ThreadSanitizer reads this newline-separated suppression list when the process starts.
    return "deadlock:libgdal.so\n";
}
