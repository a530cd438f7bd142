// The frame reader against a recording fake of the SDK's frame calls: fetch order, kept images, what
// is new, short frames, the copy, stop and exceptions, the upgrade notice, and two readers on one SDK.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <new>

#include "FakeViewServices.h"
#include "MyThread.h"
#include "ToolState.h"
#include "support/TempBus.h"  // eventually()

namespace {

// A scripted frame carrying only a status, for fetches that fail.
ScriptedFrame failed(int status) {
    ScriptedFrame f;
    f.status = status;
    return f;
}

struct OrderCase {
    const char* name;
    ReaderSwitches sw;
    std::vector<int> types;
};
class FetchOrder : public ::testing::TestWithParam<OrderCase> {};
TEST_P(FetchOrder, BySwitchesAndDataMode) {
    std::vector<int> types;
    for (const FrameFetch& f : fetchOrder(GetParam().sw))
        types.push_back(f.frameType);
    EXPECT_EQ(types, GetParam().types) << GetParam().name;
}
// Switch arguments in order: data mode, saved data mode, mapped RGB, cloud RGB, mapped depth,
// mapped IR, RGB.
ReaderSwitches rs(int dataMode, int saved, bool mapRgb, bool cloudRgb, bool mapDepth, bool mapIr, bool rgb) {
    return {dataMode, saved, mapRgb, cloudRgb, mapDepth, mapIr, rgb};
}
// Type 9 replaces 0 only when the saved mode is 11. Mapped fetches 4, 5 and 6 lead, 1 follows the
// main frame, and 3 comes last; cloud RGB alone also asks for 4. Modes 1 and 2 fetch no 4, though
// mode 2 keeps 6 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchOrder,
    ::testing::Values(OrderCase{"allOff", rs(0, 0, false, false, false, false, false), {0, 1}},
                      OrderCase{"wdr", rs(11, 11, false, false, false, false, false), {9, 1}},
                      OrderCase{"wdrKindOnlyFromPanel", rs(11, 0, false, false, false, false, false), {0, 1}},
                      OrderCase{"everything", rs(0, 0, true, false, true, true, true), {4, 5, 6, 0, 1, 3}},
                      OrderCase{"cloudRgb", rs(0, 0, false, true, false, false, false), {4, 0, 1}},
                      OrderCase{"mode1NoMappedRgb", rs(1, 0, true, true, false, false, false), {0, 1}},
                      OrderCase{"mode2NoMappedRgb", rs(2, 0, true, true, false, true, true), {6, 0, 1, 3}},
                      OrderCase{"mode11MappedRgb", rs(11, 11, true, false, false, false, false), {4, 9, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each reader test starts with a 3-row, 4-column depth image of 1000 and an IR image of 2000 in
// the fake.
class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        fake.setImage<uint16_t>(MxDepthFrame, 4, 3, 1000);
        fake.setImage<uint16_t>(MxIRFrame, 4, 3, 2000);
    }
    // The reader is stopped before the globals are reset, so a later test does not inherit its
    // flags or upgrade state.
    void TearDown() override {
        stop();
        g_rgbImageEnabled[0] = false;
        g_mapperRgbToDepthEnabled[0] = false;
        g_dataModeSaved[0] = 0;
        g_upgradeState = 0;
    }
    void start() { reader.start(); }
    void stop() {
        reader.setStop(true);
        reader.wait();
    }
    // Each non-null pointer asks for its image; the last three images are never requested.
    bool take(cv::Mat* depth, cv::Mat* ir = nullptr, cv::Mat* rgb = nullptr) {
        return reader.takeFrames(depth != nullptr, depth, ir != nullptr, ir, rgb != nullptr, rgb, false,
                                 nullptr, false, nullptr, false, nullptr);
    }
    // Waits for a fresh set and takes it.
    bool takeNext(cv::Mat* depth, cv::Mat* ir = nullptr, cv::Mat* rgb = nullptr) {
        return eventually([&] { return take(depth, ir, rgb); }, kPatienceMs);
    }

    FakeViewServices fake;
    MyThread reader{fake};
};

// Only the first read succeeds, so only the first cycle fetches frames. The first seven calls are
// that cycle and the next read; whatever follows depends on timing.
TEST_F(Reader, RecordedSequenceOfOneCycle) {
    g_rgbImageEnabled[0] = true;
    g_mapperRgbToDepthEnabled[0] = true;
    g_dataModeSaved[0] = 11;
    fake.setReadStatuses({0, -11});
    reader.setDeviceIndex(0);
    start();
    // Three reads ensure at least seven recorded calls before the list is cut to seven.
    ASSERT_TRUE(eventually([&] { return fake.reads >= 3; }, kPatienceMs));
    stop();
    std::vector<std::string> first;
    for (const auto& c : fake.calls())
        first.push_back(c.what);
    first.resize(7);
    EXPECT_EQ(first,
              (std::vector<std::string>{"color:3", "read", "get:5", "get:9", "get:1", "get:3", "read"}));
}

TEST_F(Reader, FailedReadKeepsTheLastSet) {
    start();
    cv::Mat depth;
    ASSERT_TRUE(takeNext(&depth));
    fake.setReadStatuses({-11});
    const int reads = fake.reads;
    ASSERT_TRUE(eventually([&] { return fake.reads > reads + 2; }, kPatienceMs));
    take(&depth);  // a cycle may have completed before the reads began to fail
    const int failing = fake.reads;
    ASSERT_TRUE(eventually([&] { return fake.reads > failing + 2; }, kPatienceMs));
    EXPECT_FALSE(take(&depth));  // no fresh set after failed reads
    // Reads succeed again while the depth fetch fails, so the next set is fresh through IR but
    // keeps the old depth image.
    fake.setFrame(MxDepthFrame, failed(MX_STATUS_NO_DATA));
    fake.setReadStatuses({0});
    ASSERT_TRUE(takeNext(&depth));
    EXPECT_EQ(depth.at<uint16_t>(2, 3), 1000);  // the fetch failed: the old image stays
}

// A read that says a frame came while no fetch gives one (a frozen camera) is no new set; a set says
// which slots the SDK gave a frame for.
TEST_F(Reader, OnlyFramesTheSdkGaveAreNew) {
    start();
    cv::Mat depth, ir;
    unsigned newSlots = 0;
    ASSERT_TRUE(eventually(
        [&] {
            return reader.takeFrames(true, &depth, true, &ir, false, nullptr, false, nullptr, false, nullptr,
                                     false, nullptr, &newSlots);
        },
        kPatienceMs));
    // The SDK filled both slots for this set.
    EXPECT_EQ(newSlots, slotBit(FrameSlot::Depth) | slotBit(FrameSlot::Ir));

    fake.setFrame(MxDepthFrame, failed(MX_STATUS_NO_DATA));
    const int reads = fake.reads;
    ASSERT_TRUE(eventually([&] { return fake.reads > reads + 2; }, kPatienceMs));
    take(&depth);  // a cycle may have taken a depth frame before its fetch began to fail
    const int irOnly = fake.reads;
    ASSERT_TRUE(eventually([&] { return fake.reads > irOnly + 2; }, kPatienceMs));
    ASSERT_TRUE(reader.takeFrames(true, &depth, true, &ir, false, nullptr, false, nullptr, false, nullptr,
                                  false, nullptr, &newSlots));
    // Only IR was given, so only the IR bit is set, yet the set still counts as fresh.
    EXPECT_EQ(newSlots, slotBit(FrameSlot::Ir));
    EXPECT_EQ(depth.at<uint16_t>(2, 3), 1000);  // the last depth image stays

    fake.setFrame(MxIRFrame, failed(MX_STATUS_NO_DATA));
    const int failing = fake.reads;
    ASSERT_TRUE(eventually([&] { return fake.reads > failing + 2; }, kPatienceMs));
    take(&depth);  // a cycle may have taken the IR before its fetch began to fail
    const int nothing = fake.reads;
    ASSERT_TRUE(eventually([&] { return fake.reads > nothing + 2; }, kPatienceMs));
    EXPECT_FALSE(reader.takeFrames(true, &depth, true, &ir, false, nullptr, false, nullptr, false, nullptr,
                                   false, nullptr, &newSlots));
    // With neither frame given, takeFrames returns false and reports no slots.
    EXPECT_EQ(newSlots, 0u);
}

// A set is handed out only once: after the stop, any pending set is taken and a second take finds
// nothing.
TEST_F(Reader, TwoTakesWithoutACycle) {
    start();
    cv::Mat depth;
    ASSERT_TRUE(takeNext(&depth));
    stop();
    take(&depth);  // the last cycle before the stop
    EXPECT_FALSE(take(&depth));
}

// One short-frame case: frame type, size, how many data bytes the fake gives, and whether the
// reader keeps the image.
struct ShortCase {
    const char* name;
    int type;
    int width, height, dataLen;
    bool taken;
};
class ShortFrames : public Reader, public ::testing::WithParamInterface<ShortCase> {};
// A frame must carry width * height times its pixel size: 2 bytes for depth and IR, 3 for RGB. One
// byte short, or a zero width, leaves that image empty, while the other fetches still make a fresh
// set.
TEST_P(ShortFrames, ShortForItsSizeIsSkipped) {
    const ShortCase& c = GetParam();
    g_rgbImageEnabled[0] = true;
    ScriptedFrame f;
    f.width = c.width;
    f.height = c.height;
    f.data.assign(static_cast<size_t>(c.dataLen), 7);  // exactly dataLen bytes: an over-read trips ASan
    fake.setFrame(c.type, f);
    start();
    cv::Mat depth, ir, rgb;
    ASSERT_TRUE(takeNext(&depth, &ir, &rgb));
    const cv::Mat& got = c.type == MxIRFrame ? ir : c.type == MxRGBFrame ? rgb : depth;
    EXPECT_EQ(!got.empty(), c.taken) << c.name;
    if (c.taken) {
        EXPECT_EQ(got.cols, c.width);
        EXPECT_EQ(got.rows, c.height);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, ShortFrames,
                         ::testing::Values(ShortCase{"ir8bit", MxIRFrame, 640, 480, 640 * 480, false},
                                           ShortCase{"irExact", MxIRFrame, 64, 48, 64 * 48 * 2, true},
                                           ShortCase{"depthOneShort", MxDepthFrame, 64, 48, 64 * 48 * 2 - 1,
                                                     false},
                                           ShortCase{"rgbAsGrey", MxRGBFrame, 64, 48, 64 * 48 * 2, false},
                                           ShortCase{"rgbExact", MxRGBFrame, 64, 48, 64 * 48 * 3, true},
                                           ShortCase{"zeroSize", MxDepthFrame, 0, 48, 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// After the second read fails, no cycle fetches again, so the buffer overwritten with 0xEE is the
// one the kept set came from; 1000 shows the reader kept its own copy.
TEST_F(Reader, CopySurvivesTheSdkReusingItsBuffer) {
    fake.setReadStatuses({0, -11});
    start();
    ASSERT_TRUE(eventually([&] { return fake.reads >= 2; }, kPatienceMs));
    fake.overwriteFrame(MxDepthFrame, 0xEE);
    cv::Mat depth;
    ASSERT_TRUE(take(&depth));
    EXPECT_EQ(depth.at<uint16_t>(0, 0), 1000);
}

TEST_F(Reader, StopGivesOneCloseSignal) {
    QSignalSpy closed(&reader, &MyThread::sglclose);
    start();
    // Waiting for isStarted makes the stop land on a running thread.
    ASSERT_TRUE(eventually([&] { return reader.isStarted(); }, kPatienceMs));
    stop();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(reader.isStarted());
}

// The fifth frame fetch throws. The thread then ends with no stop requested, wait returns within
// five seconds, and one close signal is still sent.
TEST_F(Reader, ExceptionInsideACycleStillCloses) {
    QSignalSpy closed(&reader, &MyThread::sglclose);
    std::atomic<int> gets{0};
    fake.onGetFrame = [&](int) {
        if (++gets == 5) throw std::bad_alloc();
    };
    start();
    ASSERT_TRUE(reader.wait(5000));
    EXPECT_EQ(closed.count(), 1);
    // The frame mutex was released: a take does not block.
    cv::Mat depth;
    take(&depth);
}

struct UpgradeCase {
    const char* name;
    bool rgbOn;
    int rgbStatus;
    int notices;
};
class UpgradeNotice : public Reader, public ::testing::WithParamInterface<UpgradeCase> {};
// With upgrade state 2, RefreshRGB is emitted and the state reset to 0 only when the cycle's last
// fetch succeeds: RGB when it is on, otherwise IR. Three good reads still give one notice, because
// the reset state stops later ones.
TEST_P(UpgradeNotice, LastFetchDecides) {
    g_upgradeState = 2;
    g_rgbImageEnabled[0] = GetParam().rgbOn;
    if (GetParam().rgbStatus == 0)
        fake.setImage<uint8_t>(MxRGBFrame, 4, 3, 9);
    else
        fake.setFrame(MxRGBFrame, failed(GetParam().rgbStatus));
    QSignalSpy refresh(&reader, &MyThread::RefreshRGB);
    fake.setReadStatuses({0, 0, 0, -11});
    start();
    ASSERT_TRUE(eventually([&] { return fake.reads >= 5; }, kPatienceMs));
    stop();
    EXPECT_EQ(refresh.count(), GetParam().notices) << GetParam().name;
    EXPECT_EQ(g_upgradeState.load(), GetParam().notices ? 0 : 2) << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(Cases, UpgradeNotice,
                         ::testing::Values(UpgradeCase{"rgbFails", true, MX_STATUS_NO_DATA, 0},
                                           UpgradeCase{"rgbArrives", true, 0, 1},
                                           UpgradeCase{"irDecidesWithRgbOff", false, MX_STATUS_NO_DATA, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two readers on devices 0 and 1 share one fake, and its interleaved count must stay zero after at
// least 200 reads each.
TEST(Readers, TwoReadersNeverInterleaveOneSdkSequence) {
    FakeViewServices fake;
    fake.setImage<uint16_t>(MxDepthFrame, 64, 48, 1000);
    fake.setImage<uint16_t>(MxIRFrame, 64, 48, 2000);
    MyThread a(fake), b(fake);
    a.setDeviceIndex(0);
    b.setDeviceIndex(1);
    // Reads per device so far; on a loaded machine one reader may get far ahead of the other.
    auto readsOf = [&fake](int device) {
        int n = 0;
        for (const auto& c : fake.calls())
            if (c.what == "read" && c.device == device) ++n;
        return n;
    };
    a.start();
    b.start();
    EXPECT_TRUE(eventually([&] { return readsOf(0) >= 200 && readsOf(1) >= 200; }, kPatienceMs));
    a.setStop(true);
    b.setStop(true);
    a.wait();
    b.wait();
    EXPECT_EQ(fake.interleaved.load(), 0);
}

}  // namespace
