/*
 * Checks the path from a device buffer to depth and IR frames, where RawStreamParser splits a
 * buffer into raw ToF frames and TofDecode turns each raw frame into the two output frames. The
 * fixture runs both without threads; buffers come either from block() or from the virtual camera,
 * which encodes a scene with the same measuring ranges and offsets the decoder is given. The depth
 * tables are built from the factory ranges set through setParameter, and any offset must go in
 * through setRangeOffset before setParameter, since that call rebuilds the tables. Other tests
 * cover post-processing through a fake library and whether the vector unpack kernels match the
 * plain loops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "PipelineSupport.h"
#include "pipeline/RawStreamParser.h"
#include "pipeline/TofDecode.h"
#include "pipeline/TofUnpack.h"
#include "stream/SceneStreamSource.h"
#include "support/IdleProducer.h"

using namespace pipetest;

namespace {

// Returns offset records that are all zero except one range's 16-bit offset, written low byte
// first. Each record holds three ranges: range / 3 picks the record and range % 3 picks a 6-byte
// slot after one leading byte, with the offset at byte 4 of the slot. For example, range 4 goes to
// record 1 at bytes 11 and 12, and range 3 goes to record 1 at bytes 5 and 6.
vcam::RangeOffsets offsetsWith(int range, int16_t offset) {
    vcam::RangeOffsets offsets{};
    uint8_t* p = offsets[range / 3].data() + 1 + (range % 3) * 6 + 4;
    p[0] = static_cast<uint8_t>(offset & 0xFF);
    p[1] = static_cast<uint8_t>((offset >> 8) & 0xFF);
    return offsets;
}

// A parser and a ToF decoder without threads: a buffer goes in, depth and IR frames come out.
class TofFixture : public ::testing::Test {
protected:
    // vad defaults to null, so plain decoder tests run with no library attached. All three groups
    // get their factory range here, so every test starts with depth tables in place.
    explicit TofFixture(APIVadAdiRuvuvoz* vad = nullptr) : tof_(&producer_, vad) {
        vcam::SceneStreamSource::factoryRanges(ranges_);
        for (int g = 0; g < 3; ++g)
            tof_.setParameter(g, ranges_[g]);
    }

    // The unchanged range is applied again after each group's offset, so the tables the tests read
    // are rebuilt with that offset.
    void setOffsets(const vcam::RangeOffsets& offsets) {
        for (int g = 0; g < 3; ++g) {
            RangeOffsetBytes record;
            std::copy(offsets[g].begin(), offsets[g].end(), record.begin());
            tof_.setRangeOffset(g, record);
            tof_.setParameter(g, ranges_[g]);
        }
    }

    // Returns 0 when the parser produced no raw ToF frame; otherwise returns the mask of outputs
    // filled (1 depth, 2 IR). The raw frame goes back to rawTof_, whose capacity is two, so later
    // calls can still push.
    uint8_t decode(const std::vector<uint8_t>& buffer) {
        parser_.Parse(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (rawTof_.size() == 0) return 0;
        Frame* raw = rawTof_.Pop();
        const uint8_t filled = tof_.DecodeRawFrame(*raw, *depth_, *ir_);
        rawTof_.FreeFrame(raw);
        return filled;
    }

    // Views an output frame's bytes as 16-bit samples, one per pixel.
    const uint16_t* depth() const { return reinterpret_cast<const uint16_t*>(depth_->pFrameData); }
    const uint16_t* ir() const { return reinterpret_cast<const uint16_t*>(ir_->pFrameData); }

    IdleProducer producer_;
    TofDecode tof_;
    MxMeasuringRange ranges_[3];
    FrameQueue rawTof_{kFrameRawTof, 2};
    FrameQueue rawColour_{kFrameRawColour, 2};
    StreamSwitches switches_;
    DeviceStatus status_;
    // rawTof_ and rawColour_ are declared above, so they are constructed before the parser that
    // takes them.
    RawStreamParser parser_{rawTof_, rawColour_, switches_, &status_, VEXA_M};
    FramePool outputs_{kFrameDepth, 2};
    // Members are initialised in declaration order, so outputs_ exists before these two frames are
    // taken from it. Both frames come from the depth pool, and ir_ is used as the IR output.
    Frame* depth_ = outputs_.AllocFrame(kFrameDepth);
    Frame* ir_ = outputs_.AllocFrame(kFrameDepth);
};

// Wraps a pointer to one entry of tofKinds() so it can serve as a test parameter.
struct KindCase {
    const vcam::TofKind* kind;
};

// Builds the test name from the kind's id and what it carries; for example, id 0x23 with depth and
// IR gives "type23_depth_ir".
std::string kindName(const ::testing::TestParamInfo<KindCase>& info) {
    char name[32];
    std::snprintf(name, sizeof name, "type%02X%s", info.param.kind->typeId,
                  info.param.kind->depth && info.param.kind->ir
                      ? "_depth_ir"
                      : (info.param.kind->depth ? "_depth" : "_ir"));
    return name;
}

std::vector<KindCase> allKinds() {
    std::vector<KindCase> cases;
    for (const vcam::TofKind& k : vcam::tofKinds())
        cases.push_back(KindCase{&k});
    return cases;
}

class EveryTofKind : public TofFixture, public ::testing::WithParamInterface<KindCase> {};

}  // namespace

// Each kind as the virtual camera encodes it from the scene, decoded by the SDK: depth is the
// range's table applied to the camera's codes and within one table step of the scene; IR is the
// camera's amplitude.
TEST_P(EveryTofKind, DecodesTheSceneThroughTheRangeTable) {
    // The same range and offset go to both the decoder and the camera, so the decoder's table and
    // the camera's encoding agree.
    const vcam::TofKind& kind = *GetParam().kind;
    constexpr int kRange = 3;
    constexpr int16_t kOffset = 25;
    const vcam::RangeOffsets offsets = offsetsWith(kRange, kOffset);
    setOffsets(offsets);
    tof_.setDepthRange(kRange);

    vcam::SceneStreamOptions options;
    options.tofKind = kind.typeId;
    options.tofWithIr = kind.ir;
    vcam::SceneStreamSource camera(options);
    camera.setMeasuringRanges(ranges_, offsets);
    vcam::StreamSettings settings;
    settings.depthRange = kRange;
    settings.colourEnabled = false;
    // 4 MiB is space to write into; the vector is then cut to the length nextBuffer reports, and a
    // length of 0 fails the next check.
    std::vector<uint8_t> buffer(4u << 20);
    buffer.resize(camera.nextBuffer(buffer.data(), buffer.size(), 1, settings));
    ASSERT_GT(buffer.size(), 0u);
    const auto sent = camera.lastTof();

    const uint8_t filled = decode(buffer);
    // A depth-only kind expects 1, an IR-only kind expects 2, and a kind with both expects 3.
    ASSERT_EQ(filled, (kind.depth ? 1 : 0) | (kind.ir ? 2 : 0));
    const int pixels = 640 * kind.height;
    // Size checks use the depth frame when the kind carries depth, and the IR frame otherwise.
    const Frame& f = kind.depth ? *depth_ : *ir_;
    EXPECT_EQ(int{f.width}, 640);
    EXPECT_EQ(int{f.height}, kind.height);
    EXPECT_EQ(f.dataLen, static_cast<uint32_t>(pixels * 2));

    // Only the one-image split kinds and the QVGA block report 16-bit grey.
    const bool gray16 = (kind.packing == vcam::Packing::Split && !(kind.depth && kind.ir)) ||
                        kind.packing == vcam::Packing::Qvga;
    if (kind.depth) {
        EXPECT_EQ(depth_->pixelFormat, gray16 ? 1 : 0);
        EXPECT_EQ(depth_->depthRange, static_cast<uint32_t>(kRange));
        const auto table = tof_.GetDepthDecodeTab(kRange);
        ASSERT_TRUE(table);
        // One code step of a table that spans 5754 mm in 4096 codes is about 1.40 mm. A pixel
        // counts as off the scene when it is more than about 1.90 mm from the scene depth.
        const float step = 5754.0f / 4096.0f;
        int mismatches = 0;
        int offScene = 0;
        for (int i = 0; i < pixels; ++i) {
            const uint16_t d = depth()[i];
            // For the QVGA kind, only pixels at even rows and even columns are compared, one in
            // four, each against the scene depth rounded to whole millimetres.
            if (kind.packing == vcam::Packing::Qvga) {
                const int r = i / 640;
                const int c = i % 640;
                if (r % 2 == 0 && c % 2 == 0) mismatches += d != std::lround(sent.depthMm[i]);
                continue;
            }
            // For every other kind, each pixel must equal the table entry for the camera's code
            // exactly and lie within the tolerance of the scene.
            mismatches += d != (*table)[sent.depthCodes[i]];
            offScene += std::fabs(d - sent.depthMm[i]) > step + 0.5f;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(offScene, 0);
    }
    if (kind.ir) {
        // IR is compared code for code with what the camera sent, and it is reported as format 1
        // for every kind.
        EXPECT_EQ(ir_->pixelFormat, 1);
        int mismatches = 0;
        for (int i = 0; i < pixels; ++i)
            mismatches += ir()[i] != sent.irCodes[i];
        EXPECT_EQ(mismatches, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryTofKind, ::testing::ValuesIn(allKinds()), kindName);

using TofDecodeTest = TofFixture;

TEST_F(TofDecodeTest, TableEndsAtOffsetAndInvalid) {
    // maxDepth 1848, offset 0: code 0 reads 0, code 4095 reads 1848 + 7 >= 1848: invalid.
    const auto t = DepthDecodeTables::build(1848, 0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[4095], 65535);
    // Code 2048 is half of the 4096 codes, so it reads half of 1848, which is 924.
    EXPECT_EQ(t[2048], 924);
    const auto shifted = DepthDecodeTables::build(1848, 30);
    EXPECT_EQ(shifted[0], 30);
    // A negative offset never wraps below zero.
    const auto negative = DepthDecodeTables::build(1848, -40);
    EXPECT_EQ(negative[0], 0);
    // Code 100 reads 100 * 1848 / 4096 = 45.1; subtracting 40 leaves 5.
    EXPECT_EQ(negative[100], 5);
}

TEST_F(TofDecodeTest, Raw12CodesZeroAndTopOfRangeZero) {
    tof_.setDepthRange(0);
    // 460800 bytes at 12 bits per sample is 307200 samples, one per pixel of a 640x480 image. The
    // all-zero payload makes sample 0 read depth 0.
    std::vector<uint8_t> payload(460800, 0);
    payload[1] = 0xFF;  // s1 = 0xFF * 16 + (0xF0 >> 4) = 4095
    payload[2] = 0xF0;
    ASSERT_EQ(decode(block(0x21, payload)), 1);
    EXPECT_EQ(depth()[0], 0);
    EXPECT_EQ(depth()[1], 65535);
}

// The block's extra argument, 2, is the range the block carries. Data mode 11 decodes with that
// range, while mode 0 keeps the range set here, 4. The same code 2048 then reads through whichever
// table was chosen.
TEST_F(TofDecodeTest, MultiRangeBlockTakesItsRangeOnlyInDataMode11) {
    PipelineConfig config;
    tof_.setDepthRange(4);
    std::vector<uint8_t> payload(460800, 0);
    payload[0] = 0x80;  // split packing: s0 = 0x80 * 16 = 2048
    const auto b = block(0x4C, payload, 2);

    tof_.SetDataMode(11, config);
    ASSERT_EQ(decode(b), 1);
    EXPECT_EQ(depth_->depthRange, 2u);
    EXPECT_EQ(depth()[0], (*tof_.GetDepthDecodeTab(2))[2048]);

    tof_.SetDataMode(0, config);
    ASSERT_EQ(decode(b), 1);
    EXPECT_EQ(depth_->depthRange, 4u);
    EXPECT_EQ(depth()[0], (*tof_.GetDepthDecodeTab(4))[2048]);
}

TEST_F(TofDecodeTest, RangeByteAboveEightFailsTheBlock) {
    LogCapture log;
    PipelineConfig config;
    tof_.SetDataMode(11, config);
    // A range byte of 9 makes the decode return 0, and the typeId and range are logged.
    EXPECT_EQ(decode(block(0x4C, 460800, 0, 9)), 0);
    EXPECT_TRUE(log.contains("typeId:0x4c depth range:9 is invalid."));
}

TEST_F(TofDecodeTest, WrongLengthIsRefusedWithItsLine) {
    LogCapture log;
    uint8_t filled = 0;
    // Calling DecodeADI directly bypasses the parser, so the length check happens in the decoder;
    // a refused block leaves filled at 0.
    const auto b = block(0x27, 460800);
    EXPECT_EQ(tof_.DecodeADI(b.data(), static_cast<uint32_t>(b.size()), *depth_, *ir_, &filled), 0u);
    EXPECT_EQ(filled, 0);
    EXPECT_TRUE(log.contains("typeId:0x27 dataLenth:460800 is invalid."));
    // A length word that claims more than the block holds.
    auto shortBlock = block(0x21, 460800);
    shortBlock.resize(1000);
    EXPECT_EQ(
        tof_.DecodeADI(shortBlock.data(), static_cast<uint32_t>(shortBlock.size()), *depth_, *ir_, &filled),
        0u);
}

TEST_F(TofDecodeTest, MissingTableFailsDepthButTheSixteenBitRowsKeepIr) {
    LogCapture log;
    IdleProducer producer;
    // This decoder never gets setParameter, so it has no depth tables. Depth-only blocks fail,
    // while a block that also carries 16-bit rows still yields IR.
    TofDecode bare(&producer, nullptr);  // no measuring ranges: no tables
    uint8_t filled = 0;
    const auto depthOnly = block(0x61, 614400);
    EXPECT_EQ(
        bare.DecodeADI(depthOnly.data(), static_cast<uint32_t>(depthOnly.size()), *depth_, *ir_, &filled),
        0u);
    EXPECT_TRUE(log.contains("decodeDepthTab is null."));
    const auto rows = block(0x63, 1228800, 0x05);
    EXPECT_GT(bare.DecodeADI(rows.data(), static_cast<uint32_t>(rows.size()), *depth_, *ir_, &filled), 0u);
    EXPECT_EQ(filled, 2);
    // The two 0x05 bytes read as one 16-bit sample give 0x505.
    EXPECT_EQ(ir()[0], 0x505);
}

TEST_F(TofDecodeTest, EveryBlockOfABufferIsDecoded) {
    std::vector<uint8_t> depthPayload(460800, 0x10);
    std::vector<uint8_t> irPayload(460800, 0x20);
    // Each block fills its own frame, and their masks combine to 3.
    const auto buffer = concat({block(0x21, depthPayload), block(0x22, irPayload)});
    EXPECT_EQ(decode(buffer), 3);
    EXPECT_EQ(ir()[0], 0x200);
}

TEST_F(TofDecodeTest, QvgaHoleFillingAndUpscaling) {
    // A flat 320x240 depth of 1000 mm with one zero sample: filled in the first pass.
    std::vector<uint8_t> payload(768000, 0);
    for (int i = 0; i < 320 * 240; ++i) {
        payload[2 * i] = 1000 & 0xFF;
        payload[2 * i + 1] = 1000 >> 8;
    }
    // The hole sits at row 100, column 100 of the 320x240 image. After upscaling to 640 wide,
    // (200,200) and (201,201) lie over it, and both must read the surrounding 1000 mm.
    const int hole = 100 * 320 + 100;
    payload[2 * hole] = payload[2 * hole + 1] = 0;
    ASSERT_EQ(decode(block(0x4F, payload)), 3);
    EXPECT_EQ(depth()[200 * 640 + 200], 1000);
    EXPECT_EQ(depth()[201 * 640 + 201], 1000);
    EXPECT_EQ(int{depth_->width}, 640);
    EXPECT_EQ(depth_->pixelFormat, 1);
}

TEST_F(TofDecodeTest, RebuildKeepsATableInUseAlive) {
    // The held table stays alive after setParameter replaces it and keeps its old entries. The new
    // table for range 0, built with a larger maxDepth, differs at code 1000.
    const auto held = tof_.GetDepthDecodeTab(0);
    ASSERT_TRUE(held);
    const uint16_t before = (*held)[1000];
    MxMeasuringRange changed = ranges_[0];
    changed.maxDepth[0] = 3000;
    tof_.setParameter(0, changed);
    EXPECT_EQ((*held)[1000], before);
    EXPECT_NE((*tof_.GetDepthDecodeTab(0))[1000], before);
}

namespace {
class TofWithLibrary : public TofFixture {
protected:
    // FakeVad counts rotate and post-process calls and records the last depth-range limits it was
    // given.
    TofWithLibrary() : TofFixture(&vad_) {}
    FakeVad vad_;
};
}  // namespace

TEST_F(TofWithLibrary, RotatesAndPostProcessesBothFrames) {
    // With rotation 0, the 0x29 block comes out 360 wide and 640 high, and each of the two frames
    // is rotated once.
    tof_.setRotation(0);
    tof_.SetFrameMode(kFrameDepth, StreamMode{640, 480, 30});  // post-processing ready
    std::vector<uint8_t> payload(921600, 0);
    ASSERT_EQ(decode(block(0x29, 691200)), 3);
    EXPECT_EQ(int{depth_->width}, 360);
    EXPECT_EQ(int{depth_->height}, 640);
    EXPECT_EQ(int{ir_->width}, 360);
    EXPECT_EQ(vad_.rotateCalls.load(), 2);
    EXPECT_EQ(vad_.processIrCalls.load(), 1);
    // A 360-row frame outside data mode 7 is not depth post-processed.
    EXPECT_EQ(vad_.processDepthCalls.load(), 0);

    // With rotation -1 there is no rotation. A 921600-byte 0x23 block is post-processed for both
    // depth and IR.
    tof_.setRotation(-1);
    ASSERT_EQ(decode(block(0x23, payload)), 3);
    EXPECT_EQ(vad_.processDepthCalls.load(), 1);
    EXPECT_EQ(vad_.processIrCalls.load(), 2);
}

// In data mode 11 only the fused style leaves the IR of the kinds that carry depth and IR
// together without post-processing; each range's frames on their own are post-processed as in
// any other mode, like the IR-only kinds always are.
TEST_F(TofWithLibrary, DataMode11PostProcessesIrUnlessFused) {
    // Each case gives a type, its block length, the WDR style, and the IR post-process calls one
    // decode should add. The count before each decode is subtracted so that only that decode's
    // calls are compared.
    struct Case {
        uint8_t typeId;
        uint32_t length;
        int32_t style;
        int irCalls;
    };
    const Case cases[] = {
        {0x23, 921600, 0, 0}, {0x23, 921600, 1, 1}, {0x71, 921600, 1, 1}, {0x43, 921600, 1, 1},
        {0x4E, 921600, 0, 0}, {0x4E, 921600, 1, 1}, {0x4D, 460800, 0, 1}, {0x4D, 460800, 1, 1},
    };
    PipelineConfig config;
    tof_.SetDataMode(11, config);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << int{c.typeId} << " style " << c.style);
        tof_.setWDRStyle(c.style);
        tof_.SetFrameMode(kFrameDepth, StreamMode{640, 480, 30});  // post-processing ready
        const int before = vad_.processIrCalls.load();
        ASSERT_NE(decode(block(c.typeId, c.length)), 0);
        EXPECT_EQ(vad_.processIrCalls.load() - before, c.irCalls);
    }
}

TEST_F(TofWithLibrary, DepthRangeOptionHandsTheLimitsOn) {
    setOffsets(offsetsWith(4, -10));
    // Range 4's limits are shifted by its offset of -10: 5600 becomes 5590 and 1 becomes -9. Range
    // 9 is refused with -1.
    EXPECT_EQ(tof_.setDepthRangeOption(4), 0);
    EXPECT_EQ(vad_.lastDepthRangeMax.load(), 5600 - 10);
    EXPECT_EQ(vad_.lastDepthRangeMin.load(), 1 - 10);
    EXPECT_EQ(tof_.setDepthRangeOption(9), -1);
    MxWDROutputMode wdr{};
    wdr.totalRange = 3;
    wdr.range1 = 5;
    wdr.range2 = 2;
    wdr.range3 = 0;
    // The record's three ranges are written back in ascending order, 5, 2, 0 becoming 0, 2, 5. The
    // far limit then comes from range 5 and the near limit from range 0; neither range has an
    // offset.
    tof_.SetWDRMode(&wdr);
    EXPECT_EQ(int32_t{wdr.range1}, 0);
    EXPECT_EQ(int32_t{wdr.range2}, 2);
    EXPECT_EQ(int32_t{wdr.range3}, 5);
    EXPECT_EQ(vad_.lastDepthRangeValue.load(), 256);
    EXPECT_EQ(vad_.lastDepthRangeMax.load(), 7500);  // far: range 5
    EXPECT_EQ(vad_.lastDepthRangeMin.load(), 1);     // near: range 0
}

// The vector kernels against the plain loops, for every packing, over random bytes and tables of
// several shapes (the integer form, the single-precision form, offsets either way).
TEST(TofUnpack, VectorAndPlainLoopsAgree) {
    // Bytes come from a fixed seed, so every run compares the same input.
    if (!tofunpack::vectorised()) GTEST_SKIP() << "no vector kernels on this processor";
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes(2 * 640 * 8 + 64);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    struct Shape {
        uint16_t depthMax;
        int16_t offset;
    };
    const uint32_t samples = 640 * 8 - 16;  // a tail for the plain loop as well
    for (const Shape shape : {Shape{1848, 0}, Shape{5754, 25}, Shape{16656, -300}, Shape{65535, 0},
                              Shape{100, -500}, Shape{5075, 1000}}) {
        const DepthTable table = DepthTable::build(shape.depthMax, shape.offset);
        // Each packing runs once with the table and once with no table; the failure message names
        // the no-table case "ir".
        for (const DepthTable* t : {&table, static_cast<const DepthTable*>(nullptr)}) {
            for (int packing = 0; packing < 4; ++packing) {
                std::vector<uint16_t> vec(samples), plain(samples);
                for (bool vector : {true, false}) {
                    tofunpack::setVectorised(vector);
                    uint16_t* out = vector ? vec.data() : plain.data();
                    switch (packing) {
                        case 0:
                            tofunpack::raw12(bytes.data(), samples, out, t);
                            break;
                        case 1:
                            tofunpack::be12(bytes.data(), samples, out, t);
                            break;
                        case 2:
                            tofunpack::split(bytes.data(), bytes.data() + 4000, samples / 4, out, t);
                            break;
                        case 3:
                            tofunpack::le16(bytes.data(), samples, out, t);
                            break;
                    }
                }
                // Vector mode is switched back on after each comparison. The skip above means
                // vector kernels exist whenever this line runs.
                tofunpack::setVectorised(true);
                EXPECT_EQ(vec, plain) << "packing " << packing << " depthMax " << shape.depthMax << " offset "
                                      << shape.offset << (t ? " depth" : " ir");
            }
        }
    }
    // Every code through the table's shape flags.
    EXPECT_TRUE(DepthTable::build(5754, 25).integerExact);
    // Of the two shapes checked, 5754 with offset 25 is flagged integerExact and 65535 with offset
    // 0 is not.
    EXPECT_FALSE(DepthTable::build(65535, 0).integerExact);
}
