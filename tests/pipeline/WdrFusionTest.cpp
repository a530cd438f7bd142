// Multi-range fusion: the set-up from the WDR output record, the two- and three-range rules, and
// the decoder's sequence in data mode 11 against frames the virtual camera takes in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "PipelineSupport.h"
#include "pipeline/RawStreamParser.h"
#include "pipeline/TofDecode.h"
#include "pipeline/TofUnpack.h"
#include "pipeline/WdrFusion.h"
#include "stream/SceneStreamSource.h"
#include "support/IdleProducer.h"

using namespace pipetest;

namespace {

MxWDROutputMode wdrRecord(int32_t total, int32_t r1, int32_t r2, int32_t r3 = 0) {
    MxWDROutputMode r{};
    r.totalRange = total;
    r.range1 = r1;
    r.range1Count = 1;
    r.range2 = r2;
    r.range2Count = 1;
    r.range3 = r3;
    r.range3Count = total == 3 ? 1 : 0;
    return r;
}

// Limits by range, as the decoder reads them from its measuring ranges.
WdrFusion::LimitsOf limitsFrom(std::map<uint32_t, WdrFusion::Limits> limits) {
    return [limits](uint32_t range) {
        const auto it = limits.find(range);
        return it == limits.end() ? WdrFusion::Limits{} : it->second;
    };
}

// The factory ranges' effective limits of the ranges used below.
const std::map<uint32_t, WdrFusion::Limits> kFactory = {
    {0, {1450, 1}}, {1, {3000, 1}}, {2, {4400, 1}}, {4, {5600, 1}}, {5, {7500, 1}}};

std::shared_ptr<const WdrFusion> built(MxWDROutputMode record,
                                       const std::map<uint32_t, WdrFusion::Limits>& limits = kFactory) {
    return WdrFusion::build(WdrFusion{}, record, limitsFrom(limits));
}

}  // namespace

// Sorting and the record read back: the first two ranges, or all three for a three-range record;
// only the low byte names a range.
TEST(WdrSetUp, SortsTheRangesAndWritesThemBack) {
    struct Case {
        MxWDROutputMode in;
        int32_t range1, range2, range3;  // the record afterwards: near, mid, far
    };
    const Case cases[] = {
        {wdrRecord(3, 5, 2, 0), 0, 2, 5}, {wdrRecord(3, 2, 5, 0), 0, 2, 5},
        {wdrRecord(3, 8, 8, 3), 3, 8, 8}, {wdrRecord(2, 4, 1, 7), 1, 4, 7},  // far keeps range 3 unsorted
        {wdrRecord(2, 2, 0), 0, 2, 0},    {wdrRecord(2, 0x103, 0x201), 1, 3, 0},
    };
    for (const Case& c : cases) {
        MxWDROutputMode record = c.in;
        const auto fusion = WdrFusion::build(WdrFusion{}, record, limitsFrom(kFactory));
        ASSERT_TRUE(fusion);
        EXPECT_EQ(int32_t{record.range1}, c.range1);
        EXPECT_EQ(int32_t{record.range2}, c.range2);
        EXPECT_EQ(int32_t{record.range3}, c.range3);
        EXPECT_EQ(int32_t{record.totalRange}, int32_t{c.in.totalRange});
        EXPECT_EQ(int{record.range1Count}, int{c.in.range1Count});
        EXPECT_EQ(fusion->nearRange(), c.range1);
        EXPECT_EQ(fusion->midRange(), c.range2);
        EXPECT_EQ(fusion->farRange(), c.range3);
        EXPECT_EQ(int32_t{fusion->record().range2}, c.range2);
    }
}

// The transfer zones: wide gaps centre a 200 mm zone, medium gaps keep 2 mm inside both limits,
// narrow gaps keep the previous zone with a log line. Mid to far follows the same rules.
TEST(WdrSetUp, TransferZonesByGap) {
    struct Case {
        const char* what;
        WdrFusion::Limits nearLimits, midLimits;
        int32_t low, high;
        bool tooSmall;
    };
    const Case cases[] = {
        {"the Part's example", {1450, 1}, {4400, 1}, 625, 825, false},
        {"201 mm", {1201, 10}, {4400, 1000}, 1000, 1200, false},
        {"odd sum rounds down", {1400, 10}, {4400, 1001}, 1100, 1300, false},
        {"exactly 200 mm", {1200, 10}, {4400, 1000}, 1002, 1198, false},
        {"21 mm", {1021, 10}, {4400, 1000}, 1002, 1019, false},
        {"exactly 20 mm", {1020, 10}, {4400, 1000}, 100, 300, true},
        {"no overlap", {900, 10}, {4400, 1000}, 100, 300, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The previous set-up's zone is 100-300.
        MxWDROutputMode first = wdrRecord(2, 0, 2);
        const auto previous = built(first, {{0, {400, 1}}, {2, {4000, 1}}});
        ASSERT_EQ(previous->nearMidLow(), 100);
        MxWDROutputMode record = wdrRecord(2, 0, 2);
        const auto fusion =
            WdrFusion::build(*previous, record, limitsFrom({{0, c.nearLimits}, {2, c.midLimits}}));
        ASSERT_TRUE(fusion);
        EXPECT_EQ(fusion->nearMidLow(), c.low) << c.what;
        EXPECT_EQ(fusion->nearMidHigh(), c.high) << c.what;
        EXPECT_EQ(fusion->nearLimits().max, c.nearLimits.max) << c.what;
        EXPECT_EQ(log.contains(" the WDR near and mid range transfer is too small"), c.tooSmall) << c.what;
    }
}

TEST(WdrSetUp, MidFarZoneByTheSameRules) {
    struct Case {
        int32_t midMax, farMin;
        int32_t low, high;
        bool tooSmall;
    };
    const Case cases[] = {
        {4400, 1, 2100, 2300, false},
        {4400, 4200, 4202, 4398, false},
        {4400, 4380, 0, 0, true},  // kept from the two-range set-up before: none yet
    };
    for (const Case& c : cases) {
        LogCapture log;
        MxWDROutputMode record = wdrRecord(3, 0, 2, 5);
        const auto fusion = built(record, {{0, {1450, 1}}, {2, {c.midMax, 1}}, {5, {7500, c.farMin}}});
        ASSERT_TRUE(fusion);
        EXPECT_EQ(fusion->midFarLow(), c.low);
        EXPECT_EQ(fusion->midFarHigh(), c.high);
        EXPECT_EQ(log.contains(" the WDR mid and far range transfer is too small"), c.tooSmall);
    }
}

// A record naming a range above 8 is refused by the decoder with nothing changed: not the
// set-up in force, not the caller's record.
TEST(WdrSetUp, RangeAboveEightRefusedWithStateUnchanged) {
    IdleProducer producer;
    TofDecode tof(&producer, nullptr);
    MxWDROutputMode good = wdrRecord(3, 5, 2, 0);
    ASSERT_EQ(tof.SetWDRMode(&good), 0);
    const auto before = tof.wdrFusion();

    const MxWDROutputMode refused[] = {wdrRecord(2, 9, 0), wdrRecord(2, 0, 12), wdrRecord(3, 0, 2, 9),
                                       wdrRecord(4, 0, 2, 255), wdrRecord(2, -1, 2)};
    for (const MxWDROutputMode& r : refused) {
        LogCapture log;
        MxWDROutputMode record = r;
        EXPECT_EQ(tof.SetWDRMode(&record), -1);
        EXPECT_EQ(std::memcmp(&record, &r, sizeof r), 0);
        EXPECT_EQ(tof.wdrFusion(), before);
        EXPECT_TRUE(log.contains("is invalid."));
    }
    // Range 3 is not used by a two-range record.
    MxWDROutputMode twoRanges = wdrRecord(2, 4, 1, 200);
    EXPECT_EQ(tof.SetWDRMode(&twoRanges), 0);
    EXPECT_EQ(tof.wdrFusion()->midRange(), 4);
}

// Two ranges, near 0 (limits 1450/1) and mid 2 (4400/1): zone 625-825. Every cell of the class
// table, then the Part's own example rows.
TEST(WdrTwoRanges, EveryClassCell) {
    const auto fusion = built(wdrRecord(2, 0, 2));
    ASSERT_EQ(fusion->nearMidLow(), 625);
    ASSERT_EQ(fusion->nearMidHigh(), 825);
    // Samples of each class: N 0 beyond nearMax, 1 below the zone, 2 inside, 3 above;
    // M 0 below midMin, 1 below the zone, 2 inside, 3 above.
    const uint16_t nOf[4] = {1500, 500, 700, 900};
    const uint16_t mOf[4] = {0, 600, 770, 950};
    struct Cell {
        int classN, classM;
        uint16_t expected;
    };
    const Cell cells[] = {
        {0, 0, 0},   {0, 1, 600}, {0, 2, 770}, {0, 3, 950},  // 0 | M | M | M
        {1, 0, 500}, {1, 1, 500}, {1, 2, 500}, {1, 3, 500},  // N
        {2, 0, 700}, {2, 1, 650}, {2, 2, 735}, {2, 3, 950},  // N | avg | avg | M
        {3, 0, 900}, {3, 1, 0},   {3, 2, 835}, {3, 3, 950},  // N | 0 | avg | M
    };
    for (const Cell& c : cells)
        EXPECT_EQ(fusion->fuseTwo(nOf[c.classN], mOf[c.classM]), c.expected)
            << "class " << c.classN << "," << c.classM;

    struct Row {
        uint16_t n, m, expected;
    };
    const Row rows[] = {{690, 770, 730},
                        {900, 950, 950},
                        {1500, 1500, 1500},
                        // zone edges belong to the zone
                        {625, 625, 625},
                        {825, 827, 827},
                        {1450, 826, 826},
                        {1451, 0, 0},
                        {65535, 65535, 65535}};
    for (const Row& r : rows)
        EXPECT_EQ(fusion->fuseTwo(r.n, r.m), r.expected) << r.n << "," << r.m;
}

// The three-range table, cell by cell, with the priority rules in front of it.
TEST(WdrThreeRanges, PriorityRulesAndTable) {
    const uint16_t N = 1000, M = 2000, F = 4000;
    const uint16_t nm = 1500, fm = 3000, nf = 2500;
    struct Cell {
        uint8_t a, b;
        uint16_t c0, c1, c2;
    };
    const Cell table[] = {
        {0, 0, 0, F, F}, {0, 1, M, fm, fm},  {0, 2, M, fm, fm},  {0, 5, M, fm, fm}, {0, 6, M, 0, fm},
        {2, 0, 0, 0, 0}, {2, 1, nm, nm, nm}, {2, 2, nm, nm, nm}, {2, 5, 0, nm, nm}, {2, 6, 0, 0, nf},
        {3, 0, N, 0, 0}, {3, 1, 0, 0, 0},    {3, 2, nm, nm, nm}, {3, 5, 0, fm, fm}, {3, 6, 0, 0, fm},
    };
    for (const Cell& cell : table) {
        const uint16_t expected[3] = {cell.c0, cell.c1, cell.c2};
        for (uint8_t c = 0; c < 3; ++c) {
            bool unknown = true;
            EXPECT_EQ(WdrFusion::fuseThree(cell.a, cell.b, c, N, M, F, &unknown), expected[c])
                << int{cell.a} << "," << int{cell.b} << "," << int{c};
            EXPECT_FALSE(unknown);
        }
    }
    // Near class 1 first, then mid class 4, then far class 3, whatever the others are.
    for (uint8_t b : {0, 1, 2, 4, 5, 6})
        for (uint8_t c : {0, 1, 2, 3})
            EXPECT_EQ(WdrFusion::fuseThree(1, b, c, N, M, F, nullptr), N);
    for (uint8_t a : {0, 2, 3})
        for (uint8_t c : {0, 1, 2, 3})
            EXPECT_EQ(WdrFusion::fuseThree(a, 4, c, N, M, F, nullptr), M);
    for (uint8_t a : {0, 2, 3})
        for (uint8_t b : {0, 1, 2, 5, 6})
            EXPECT_EQ(WdrFusion::fuseThree(a, b, 3, N, M, F, nullptr), F);
    // Averages never overflow.
    EXPECT_EQ(WdrFusion::fuseThree(2, 2, 0, 65535, 65533, 0, nullptr), 65534);
}

// A combination the class tables never produce (mid class 3) fuses to 0 and is logged once.
TEST(WdrThreeRanges, ImpossibleCombinationGivesZeroAndALine) {
    bool unknown = false;
    EXPECT_EQ(WdrFusion::fuseThree(0, 3, 0, 1000, 2000, 4000, &unknown), 0);
    EXPECT_TRUE(unknown);
    EXPECT_EQ(WdrFusion::fuseThree(7, 0, 0, 1000, 2000, 4000, &unknown), 0);
    EXPECT_TRUE(unknown);

    LogCapture log;
    WdrFusion::ClassTable nearT{}, midT{}, farT{};
    midT.fill(3);
    const std::vector<uint16_t> n(16, 1000), m(16, 2000), f(16, 4000);
    std::vector<uint16_t> out(16, 7);
    EXPECT_EQ(WdrFusion::fuseThreeRanges(nearT, midT, farT, n.data(), m.data(), f.data(), out.data(), 16),
              16u);
    EXPECT_EQ(out, std::vector<uint16_t>(16, 0));
    EXPECT_EQ(log.count(" the WDR Fusion function is wrong. This shouldn't happen"), 1u);
}

// The class tables follow the limits and zones (near 0, mid 2, far 5: zones 625-825, 2100-2300),
// and samples through them give the Part's rules.
TEST(WdrThreeRanges, ClassTablesAndSamples) {
    const auto fusion = built(wdrRecord(3, 5, 2, 0));
    ASSERT_EQ(fusion->midFarLow(), 2100);
    ASSERT_EQ(fusion->midFarHigh(), 2300);
    struct Probe {
        uint16_t v;
        uint8_t a, b, c;
    };
    const Probe probes[] = {
        {0, 1, 0, 0},    {1, 1, 1, 1},    {624, 1, 1, 1},  {625, 2, 2, 1},  {825, 2, 2, 1},
        {826, 3, 4, 1},  {1450, 3, 4, 1}, {1451, 0, 4, 1}, {2099, 0, 4, 1}, {2100, 0, 5, 2},
        {2300, 0, 5, 2}, {2301, 0, 6, 3}, {4400, 0, 6, 3}, {4401, 0, 0, 3}, {65535, 0, 0, 3},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(fusion->nearTable()[p.v], p.a) << p.v;
        EXPECT_EQ(fusion->midTable()[p.v], p.b) << p.v;
        EXPECT_EQ(fusion->farTable()[p.v], p.c) << p.v;
    }
    struct Sample {
        uint16_t n, m, f, expected;
    };
    const Sample samples[] = {
        {500, 505, 510, 500},       // near below the zone
        {700, 720, 0, 710},         // near and mid zone: average of near and mid
        {1000, 1002, 1004, 1002},   // mid alone
        {65535, 2200, 2210, 2205},  // mid and far zone: average of far and mid
        {65535, 3000, 3004, 3004},  // far
        {65535, 0, 6000, 6000},     // beyond mid: far
        {65535, 0, 0, 0},           // nothing anywhere
    };
    for (const Sample& s : samples) {
        uint16_t out = 1;
        EXPECT_EQ(fusion->fuse(&s.n, &s.m, &s.f, &out, 1), 0u);
        EXPECT_EQ(out, s.expected) << s.n << "," << s.m << "," << s.f;
    }
}

namespace {

// The decoder without its thread, fed by a virtual camera in data mode 11 that takes the ranges
// of its WDR output record in turn.
class WdrSequence : public ::testing::Test {
protected:
    explicit WdrSequence(vcam::Scene scene = {}) : camera_(vcam::SceneStreamOptions{}, std::move(scene)) {
        vcam::SceneStreamSource::factoryRanges(ranges_);
        for (int g = 0; g < 3; ++g)
            tof_.setParameter(g, ranges_[g]);
        PipelineConfig config;
        tof_.SetDataMode(11, config);
        tof_.SetFrameMode(kFrameDepth, StreamMode{640, 480, 30});  // post-processing ready
        settings_.dataMode = 11;
        settings_.colourEnabled = false;
    }

    void setRecord(MxWDROutputMode record) {
        ASSERT_EQ(tof_.SetWDRMode(&record), 0);
        settings_.wdr = {uint8_t(record.totalRange), uint8_t(record.range1), record.range1Count,
                         uint8_t(record.range2),     record.range2Count,     uint8_t(record.range3),
                         record.range3Count};
    }

    // The camera's next frame through parser and decoder; false when no depth came out.
    bool next() {
        std::vector<uint8_t> buffer(4u << 20);
        buffer.resize(camera_.nextBuffer(buffer.data(), buffer.size(), ++frameNumber_, settings_));
        return decode(buffer);
    }

    bool decode(const std::vector<uint8_t>& buffer) {
        parser_.Parse(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (rawTof_.size() == 0) return false;
        Frame* raw = rawTof_.Pop();
        depth_->frameType = kFrameDepth;
        const uint8_t filled = tof_.DecodeRawFrame(*raw, *depth_, *ir_);
        rawTof_.FreeFrame(raw);
        return (filled & 1) != 0;
    }

    // Samples of the frame that differ from the scene by more than tolerance (every 7th pixel).
    int offScene(float tolerance) const {
        const auto* d = reinterpret_cast<const uint16_t*>(depth_->pFrameData);
        const auto expected = camera_.lastTof().depthMm;
        int off = 0;
        for (std::size_t i = 0; i < expected.size(); i += 7)
            off += std::fabs(d[i] - expected[i]) > tolerance;
        return off;
    }

    FakeVad vad_;
    IdleProducer idle_;
    TofDecode tof_{&idle_, &vad_};
    MxMeasuringRange ranges_[3];
    vcam::SceneStreamSource camera_;
    vcam::StreamSettings settings_;
    uint32_t frameNumber_ = 0;
    FrameQueue rawTof_{kFrameRawTof, 2};
    FrameQueue rawColour_{kFrameRawColour, 2};
    StreamSwitches switches_;
    DeviceStatus status_;
    RawStreamParser parser_{rawTof_, rawColour_, switches_, &status_, VEXA_M};
    FramePool outputs_{kFrameDepth, 2};
    Frame* depth_ = outputs_.AllocFrame(kFrameDepth);
    Frame* ir_ = outputs_.AllocFrame(kFrameDepth);
};

class WdrSequenceDeep : public WdrSequence {
protected:
    WdrSequenceDeep() : WdrSequence(vcam::Scene::deepRoom()) {}
};

}  // namespace

// The first five depth frames of data mode 11 pass unfused; from then on each frame of the near
// or mid range is fused (type 9); the very first fused frame has no near frame yet (all zero).
TEST_F(WdrSequence, FirstFivePassThenFused) {
    setRecord(wdrRecord(2, 2, 0));  // sorted: near 0, mid 2; the camera takes 0 then 2
    const int processedBefore = vad_.processDepthCalls.load();
    for (int k = 1; k <= 5; ++k) {
        ASSERT_TRUE(next());
        EXPECT_EQ(depth_->frameType, int32_t{kFrameDepth}) << k;
        EXPECT_EQ(depth_->depthRange, k % 2 == 1 ? 0u : 2u) << k;
        const auto table = tof_.GetDepthDecodeTab(depth_->depthRange);
        const auto codes = camera_.lastTof().depthCodes;
        const auto* d = reinterpret_cast<const uint16_t*>(depth_->pFrameData);
        int mismatches = 0;
        for (std::size_t i = 0; i < codes.size(); i += 13)
            mismatches += d[i] != (*table)[codes[i]];
        EXPECT_EQ(mismatches, 0) << k;
    }
    EXPECT_EQ(vad_.processDepthCalls.load(), processedBefore);  // not post-processed

    // Frame 6 (mid): the near slot is still empty, and an empty near sample is class 1.
    ASSERT_TRUE(next());
    EXPECT_EQ(depth_->frameType, int32_t{MxWDRDepthFrame});
    EXPECT_EQ(depth_->depthRange, 2u);
    EXPECT_EQ(offScene(2.5f), 640 * 480 / 7 + 1);
    for (int k = 7; k <= 10; ++k) {
        ASSERT_TRUE(next());
        EXPECT_EQ(depth_->frameType, int32_t{MxWDRDepthFrame}) << k;
        EXPECT_EQ(offScene(2.5f), 0) << k;
    }
    EXPECT_EQ(vad_.processDepthCalls.load(), processedBefore + 5);

    // A style other than 0: every range's frame on its own, post-processed.
    tof_.setWDRStyle(1);
    ASSERT_TRUE(next());
    EXPECT_EQ(depth_->frameType, int32_t{kFrameDepth});
    EXPECT_EQ(depth_->depthRange, 0u);
    EXPECT_EQ(vad_.processDepthCalls.load(), processedBefore + 6);
    EXPECT_EQ(vad_.lastDepthRangeValue.load(), 0);

    // Back to fused; a range the fusion does not use leaves as decoded.
    tof_.setWDRStyle(0);
    ASSERT_TRUE(next());
    EXPECT_EQ(depth_->frameType, int32_t{MxWDRDepthFrame});
    ASSERT_TRUE(decode(block(0x4C, 460800, 0, 4)));
    EXPECT_EQ(depth_->frameType, int32_t{kFrameDepth});
    EXPECT_EQ(depth_->depthRange, 4u);
}

// With a style other than 0 from the start, the warm-up still counts and nothing is fused.
TEST_F(WdrSequence, StyleOtherThanZeroNeverFuses) {
    setRecord(wdrRecord(2, 0, 2));
    tof_.setWDRStyle(2);
    for (int k = 1; k <= 8; ++k) {
        ASSERT_TRUE(next());
        EXPECT_EQ(depth_->frameType, int32_t{kFrameDepth});
    }
    EXPECT_EQ(vad_.processDepthCalls.load(), 8);
    tof_.setWDRStyle(0);
    ASSERT_TRUE(next());
    EXPECT_EQ(depth_->frameType, int32_t{MxWDRDepthFrame});  // warm-up already over
}

// Three ranges over a room that reaches into the far range: once every range has sent a frame,
// fused frames match the scene within the coarsest range's step.
TEST_F(WdrSequenceDeep, ThreeRangesMatchTheScene) {
    setRecord(wdrRecord(3, 5, 0, 2));
    const auto fusion = tof_.wdrFusion();
    ASSERT_EQ(fusion->nearRange(), 0);
    ASSERT_EQ(fusion->farRange(), 5);
    for (int k = 1; k <= 8; ++k)  // warm-up and one frame of each range
        ASSERT_TRUE(next());
    for (int k = 9; k <= 14; ++k) {
        ASSERT_TRUE(next());
        EXPECT_EQ(depth_->frameType, int32_t{MxWDRDepthFrame}) << k;
        EXPECT_EQ(offScene(2.5f), 0) << k << " range " << depth_->depthRange;
    }
}

// The set-up is swapped whole while frames are fused: a new record never changes a frame
// half-way, and the decoder keeps fusing with the one it took.
TEST_F(WdrSequence, NewRecordTakesEffectFromTheNextFrame) {
    setRecord(wdrRecord(2, 0, 2));
    for (int k = 1; k <= 8; ++k)
        ASSERT_TRUE(next());
    const auto held = tof_.wdrFusion();
    MxWDROutputMode other = wdrRecord(2, 4, 1);
    ASSERT_EQ(tof_.SetWDRMode(&other), 0);
    EXPECT_EQ(held->nearRange(), 0);  // the old set-up is intact for whoever holds it
    EXPECT_EQ(tof_.wdrFusion()->nearRange(), 1);
    ASSERT_TRUE(next());  // range 0 or 2: neither near nor mid now
    EXPECT_EQ(depth_->frameType, int32_t{kFrameDepth});
}

// The vector kernels against the per-sample rules (the class tables for three ranges), over every
// combination of values at and beside each limit and zone edge, for several set-ups.
TEST(WdrFusionKernels, VectorAndPlainAgree) {
    if (!tofunpack::vectorised()) GTEST_SKIP() << "no vector kernels on this processor";
    const std::map<uint32_t, WdrFusion::Limits> overlapping = {
        {0, {1000, 900}}, {2, {1100, 950}}, {5, {1200, 1050}}};
    const std::map<uint32_t, WdrFusion::Limits> wide = {{0, {65535, 0}}, {2, {65535, 0}}, {5, {65535, 0}}};
    const std::map<uint32_t, WdrFusion::Limits> empty = {};
    const std::map<uint32_t, WdrFusion::Limits>* setUps[] = {&kFactory, &overlapping, &wide, &empty};
    for (const auto* limits : setUps) {
        for (int32_t total : {2, 3}) {
            const auto fusion = built(wdrRecord(total, 0, 2, 5), *limits);
            ASSERT_TRUE(fusion);
            std::vector<uint16_t> values = {0, 1, 2, 100, 65533, 65534, 65535};
            for (int32_t edge :
                 {fusion->nearLimits().max, fusion->nearLimits().min, fusion->midLimits().max,
                  fusion->midLimits().min, fusion->farLimits().max, fusion->farLimits().min,
                  fusion->nearMidLow(), fusion->nearMidHigh(), fusion->midFarLow(), fusion->midFarHigh()})
                for (int32_t d = -1; d <= 1; ++d)
                    if (edge + d >= 0 && edge + d <= 65535) values.push_back(static_cast<uint16_t>(edge + d));
            std::vector<uint16_t> n, m, f;
            for (uint16_t x : values)
                for (uint16_t y : values)
                    for (uint16_t z : values) {
                        n.push_back(x);
                        m.push_back(y);
                        f.push_back(z);
                    }
            const uint32_t count = static_cast<uint32_t>(n.size());
            std::vector<uint16_t> vector(count, 7), plain(count, 9);
            fusion->fuse(n.data(), m.data(), f.data(), vector.data(), count);
            tofunpack::setVectorised(false);
            fusion->fuse(n.data(), m.data(), f.data(), plain.data(), count);
            tofunpack::setVectorised(true);
            int differences = 0;
            for (uint32_t i = 0; i < count; ++i)
                if (vector[i] != plain[i] && differences++ < 5)
                    ADD_FAILURE() << "total " << total << " n " << n[i] << " m " << m[i] << " f " << f[i]
                                  << ": " << vector[i] << " vs " << plain[i];
            EXPECT_EQ(differences, 0);
        }
    }
}
