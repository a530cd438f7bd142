// The panel initialiser against the fake SDK: the exact order of its signals and calls, a camera
// that fails every command, the range items with gaps, long texts; and its hosting by a panel.
#include <gtest/gtest.h>

#include <QThread>

#include "Cam_Control_Single.h"
#include "FakeSdk.h"
#include "InitWorker.h"
#include "ShellTestSupport.h"

namespace {

// Builds one group's record from three entries per array, with index i of each array being entry
// i. Omitted arrays stay zero.
MxMeasuringRange group(int g, std::array<uint16_t, 3> effMax, std::array<uint16_t, 3> effMin = {0, 0, 0},
                       std::array<uint16_t, 3> max = {0, 0, 0}) {
    MxMeasuringRange r{};
    r.rangeGroup = static_cast<uint8_t>(g);
    for (int i = 0; i < 3; ++i) {
        r.effectiveMaxDepth[i] = effMax[i];
        r.effectiveMinDepth[i] = effMin[i];
        r.maxDepth[i] = max[i];
    }
    return r;
}

// Bytes without a terminator, so the reply's length equals the string's length.
std::vector<uint8_t> text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Records every signal of one run, with its arguments, through direct connections.
class SignalLog : public QObject {
public:
    // Worker and log live in the test thread, so each connection delivers during the emit and the
    // log order is the emit order.
    explicit SignalLog(InitWorker& w) {
        connect(&w, &InitWorker::sigClear, this, [this] { lines << "clear"; });
        connect(&w, &InitWorker::sigMeasuringRange, this,
                [this](QStringList items) { lines << "ranges [" + items.join("; ") + "]"; });
        connect(&w, &InitWorker::sigDepthRange, this,
                [this](int r) { lines << QString("depthRange %1").arg(r); });
        connect(&w, &InitWorker::sigRangValue, this, [this](int a, int b, int c, int d) {
            lines << QString("rangValue %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(d);
        });
        connect(&w, &InitWorker::sigDataMode, this,
                [this](int m) { lines << QString("dataMode %1").arg(m); });
        connect(&w, &InitWorker::sigWDRMode, this,
                [this](MxMeasuringRange& a, MxMeasuringRange& b, MxMeasuringRange& c) {
                    // The line holds group a's index-1 effective maximum and the group numbers of
                    // b and c.
                    lines << QString("wdr %1 %2 %3")
                                 .arg(a.effectiveMaxDepth[1])
                                 .arg(b.rangeGroup)
                                 .arg(c.rangeGroup);
                });
        connect(&w, &InitWorker::sigResolution, this,
                [this](int r) { lines << QString("resolution %1").arg(r); });
        connect(
            &w, &InitWorker::sigAfterProcess, this,
            [this](bool a, bool b, bool c, bool d, bool e, bool f, bool g, bool h, bool i, bool j, bool k) {
                // The eleven flags become a bit string with the first argument leftmost.
                QString bits;
                for (bool x : {a, b, c, d, e, f, g, h, i, j, k})
                    bits += x ? '1' : '0';
                lines << "afterProcess " + bits;
            });
        connect(&w, &InitWorker::sigSnFwFlash, this, [this](QString sn, QString fw, QString flash) {
            lines << "ids " + sn + "|" + fw + "|" + flash;
        });
        connect(&w, &InitWorker::sigIrBG, this, [this](bool on) { lines << QString("irBG %1").arg(on); });
        connect(&w, &InitWorker::sigSync, this, [this](bool on) { lines << QString("sync %1").arg(on); });
        connect(&w, &InitWorker::sigBGValue, this, [this](int v) { lines << QString("bg %1").arg(v); });
        connect(&w, &InitWorker::sigInitFinish, this,
                [this](int c) { lines << QString("finish %1").arg(c); });
    }
    QStringList lines;
};

class InitWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        // The fake is process-wide and keeps its scripts between tests.
        FakeSdk::instance().reset();
    }
    InitWorker worker_;
    // Declared after worker_ so it is constructed after it and can connect to it.
    SignalLog log_{worker_};
};

// Range items are numbered group * 3 + index and labelled with effective min and max. Group 0
// index 1 gives "Range1 (150-500mm)", and group 2 index 0 gives "Range6". Depth range 1 picks
// group 0 index 1: effective max 500, max 600 twice, effective min 150. The afterProcess bits
// follow the order of the flag reads below, so RGB correction is bit 1 and RGBToIR bit 10. The
// worker reads 0xF0000005, yet the expected log has no dataMode line.
TEST_F(InitWorkerTest, ReadsTheCameraAndReportsInOrder) {
    auto& fake = FakeSdk::instance();
    fake.setMeasuringRange(0, group(0, {0, 500, 0}, {0, 150, 0}, {0, 600, 0}));
    fake.setMeasuringRange(1, group(1, {0, 0, 0}));
    fake.setMeasuringRange(2, group(2, {2000, 0, 0}, {300, 0, 0}));
    fake.setValue("MxGetDepthRange", 1);
    fake.setValue("MxGetResolution", 2);
    fake.setValue("MxGetRGBCorrectionEnabled", 1);
    fake.setValue("MxGetMapperEnabledRGBToIR", 1);
    fake.setValue("MxGetSynchronizeEnabled", 1);
    fake.setValue("MxGetThreshold", 70);
    fake.setProperty(5, text("MV0000001"));
    fake.setProperty(6, text("1.2.3"));
    fake.setProperty(0xF0000019, text("nand"));
    fake.setProperty(0xF000000C, {1, 0});
    fake.setProperty(0xF0000005, {11});

    worker_.initWork(1);
    EXPECT_EQ(log_.lines, (QStringList{
                              "clear",
                              "ranges [Range1 (150-500mm); Range6 (300-2000mm)]",
                              "depthRange 1",
                              "rangValue 500 600 600 150",
                              "wdr 500 1 2",
                              "resolution 2",
                              "afterProcess 01000000001",
                              "ids MV0000001|1.2.3|nand",
                              "irBG 1",
                              "sync 1",
                              "bg 70",
                              "finish 1",
                          }));

    QStringList calls;
    for (const auto& c : fake.calls()) {
        EXPECT_EQ(c.device, 1) << c.function;
        // Property reads show the id in hex and the size word on entry.
        calls << QString::fromStdString(c.function) + (c.function == "MxGetProperty"
                                                           ? QString(" %1/%2").arg(c.arg, 0, 16).arg(c.size)
                                                           : QString());
    }
    EXPECT_EQ(calls, (QStringList{
                         "MxGetProperty f0000003/19",
                         "MxGetProperty f0000003/19",
                         "MxGetProperty f0000003/19",
                         "MxGetDepthRange",
                         "MxGetMeasuringRange",
                         "MxGetProperty f0000005/1",
                         "MxGetResolution",
                         "MxGetIrDistortionCorrectionEnabled",
                         "MxGetRGBCorrectionEnabled",
                         "MxGetRGBDistortionCorrectionEnabled",
                         "MxGetDepthDistortionCorrectionEnabled",
                         "MxGetComputeRealDepthCorrectionEnabled",
                         "MxGetSmoothingFilterEnabled",
                         "MxGetTimeFilterEnabled",
                         "MxGetSpatialFilterEnabled",
                         "MxGetMapperEnabledDepthToRGB",
                         "MxGetMapperEnabledRGBToDepth",
                         "MxGetMapperEnabledRGBToIR",
                         "MxGetProperty 5/63",
                         "MxGetProperty 6/63",
                         "MxGetProperty f0000019/63",
                         "MxGetProperty f000000c/4",
                         "MxGetSynchronizeEnabled",
                         "MxGetThreshold",
                     }));
    // The three range reads asked for groups 0, 1 and 2.
    const auto all = fake.calls();
    // The recorded bytes are the buffer's contents on entry, so the first byte shows the group
    // each range read asked for.
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(all[g].bytes.at(0), g);
}

TEST_F(InitWorkerTest, ACameraThatFailsEveryCommandStillReportsEverything) {
    // With every status -1 the fake writes nothing back: flagRead and valueRead skip, and
    // propertyRead returns before copying. The expected log is exactly the worker's own defaults,
    // including group numbers 1 and 2 in the wdr line. The signal order is the same as on success,
    // and the finish value equals the device index passed to initWork.
    FakeSdk::instance().setDefaultStatus(-1);
    FakeSdk::instance().setProperty(5, text("never shown"));
    worker_.initWork(0);
    EXPECT_EQ(log_.lines, (QStringList{
                              "clear",
                              "ranges []",
                              "depthRange 0",
                              "rangValue 0 0 0 0",
                              "wdr 0 1 2",
                              "resolution 0",
                              "afterProcess 00000000000",
                              "ids ||",
                              "irBG 0",
                              "sync 0",
                              "bg 0",
                              "finish 0",
                          }));
}

// depthRange / 3 chooses the group and the remainder the index. For example, 4 gives group 1 index
// 1: effective max 1600, max 1700 twice, effective min 1400. 3 gives index 0, and 8 gives group 2
// index 2. Both 9 and -1 give the same "1450 0 3333 0" line.
TEST_F(InitWorkerTest, RangeValueByDepthRange) {
    const struct {
        int depthRange;
        const char* expected;
    } cases[] = {
        {4, "rangValue 1600 1700 1700 1400"},  // index 1 of group 1
        {3, "rangValue 1500 1550 1550 1300"}, {8, "rangValue 4000 4100 4100 3000"},
        {9, "rangValue 1450 0 3333 0"},       {-1, "rangValue 1450 0 3333 0"},
    };
    for (const auto& c : cases) {
        // The fake is reset for each case so scripts from one depth range cannot leak into the
        // next. Entry 3 of the log is the rangValue line.
        FakeSdk::instance().reset();
        FakeSdk::instance().setMeasuringRange(1, group(1, {1500, 1600, 0}, {1300, 1400, 0}, {1550, 1700, 0}));
        FakeSdk::instance().setMeasuringRange(2, group(2, {0, 0, 4000}, {0, 0, 3000}, {0, 0, 4100}));
        FakeSdk::instance().setValue("MxGetDepthRange", c.depthRange);
        log_.lines.clear();
        worker_.initWork(0);
        EXPECT_EQ(log_.lines.at(3), c.expected) << c.depthRange;
    }
}

// The cases show that an effective maximum of 10 or less is skipped while 11 is listed. Numbers
// stay group * 3 + index across gaps, so skipped entries leave holes rather than shifting later
// names.
TEST_F(InitWorkerTest, RangeItemsSkipUncalibratedRanges) {
    const struct {
        const char* name;
        MxMeasuringRange g0, g1, g2;
        QStringList expected;
    } cases[] = {
        {"none", group(0, {0, 0, 0}), group(1, {0, 0, 0}), group(2, {0, 0, 0}), {}},
        {"ten is not calibrated",
         group(0, {10, 11, 0}, {1, 2, 0}),
         group(1, {0, 0, 0}),
         group(2, {0, 0, 0}),
         {"Range1 (2-11mm)"}},
        {"all nine",
         group(0, {100, 200, 300}),
         group(1, {400, 500, 600}),
         group(2, {700, 800, 900}),
         {"Range0 (0-100mm)", "Range1 (0-200mm)", "Range2 (0-300mm)", "Range3 (0-400mm)", "Range4 (0-500mm)",
          "Range5 (0-600mm)", "Range6 (0-700mm)", "Range7 (0-800mm)", "Range8 (0-900mm)"}},
        {"gaps keep numbers",
         group(0, {0, 500, 0}),
         group(1, {0, 0, 0}),
         group(2, {2000, 0, 65535}, {0, 0, 9}),
         {"Range1 (0-500mm)", "Range6 (0-2000mm)", "Range8 (9-65535mm)"}},
    };
    for (const auto& c : cases) {
        const MxMeasuringRange groups[3] = {c.g0, c.g1, c.g2};
        EXPECT_EQ(InitWorker::rangeItems(groups), c.expected) << c.name;
    }
}

// The worker reads text ids with size word 63. The fake cuts text replies to the size word, so 200
// bytes arrive as 63. Property 0xF0000019 is unscripted, so the third id is empty. Entry 7 is the
// ids line.
TEST_F(InitWorkerTest, SixtyThreeCharacterTextsEndInTheBuffer) {
    const std::string sn(63, 'S');
    FakeSdk::instance().setProperty(5, text(sn));
    // A camera that answers more than the room it was given: the read still takes 63 bytes at most.
    FakeSdk::instance().setProperty(6, text(std::string(200, 'F')));
    worker_.initWork(0);
    EXPECT_EQ(log_.lines.at(7), "ids " + QString::fromStdString(sn) + "|" + QString(63, 'F') + "|");
}

// The panel's initialiser lives on another thread, so results arrive through the event loop and
// processUntil waits for the finish entry. The second slotInit is made just before the panel is
// destroyed. Reaching SUCCEED without hanging or crashing is the pass condition.
TEST(InitWorkerHosting, PanelRunsItsInitialiserInItsOwnThreadAndGetsCopies) {
    qtApp();
    FakeSdk::instance().reset();
    FakeSdk::instance().setMeasuringRange(0, group(0, {0, 777, 0}));
    g_partCalls.clear();
    {
        FakePanel panel;
        EXPECT_NE(panel.initWorker()->thread(), QThread::currentThread());
        panel.slotInit();
        ASSERT_TRUE(processUntil([] { return g_partCalls.contains("panel0.initFinish 0"); }));
        EXPECT_EQ(g_partCalls.first(), "panel0.clear");
        EXPECT_TRUE(g_partCalls.contains("panel0.wdr 777 1 0"));
        EXPECT_EQ(g_partCalls.size(), 12);  // every signal but sigDataMode
        // A read-out in progress when the panel goes: the panel waits for its thread.
        panel.slotInit();
    }
    SUCCEED();
}

}  // namespace
