// Which ToF kinds are turned by the session's orientation and which pixel format they report; and
// depth, IR and colour of one orientation turned the same way by the real pre-processing library
// and the colour decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "PipelineSupport.h"
#include "pipeline/RawStreamParser.h"
#include "pipeline/RgbDecode.h"
#include "pipeline/Sync.h"
#include "pipeline/TofDecode.h"
#include "stream/SceneStreamSource.h"
#include "stream/TofEncoding.h"
#include "support/IdleProducer.h"

using namespace pipetest;

namespace {

// A parser feeding a ToF decoder, without threads, over the given library.
class Decoder {
public:
    explicit Decoder(APIVadAdiRuvuvoz* vad) : tof(&producer, vad) {
        MxMeasuringRange ranges[3];
        vcam::SceneStreamSource::factoryRanges(ranges);
        for (int g = 0; g < 3; ++g)
            tof.setParameter(g, ranges[g]);
    }
    ~Decoder() {
        depthPool.FreeFrame(depth);
        irPool.FreeFrame(ir);
    }

    uint8_t decode(const std::vector<uint8_t>& buffer) {
        parser.Parse(buffer.data(), static_cast<uint32_t>(buffer.size()));
        Frame* raw = rawTof.size() > 0 ? rawTof.Pop() : nullptr;
        if (raw == nullptr) return 0;
        const uint8_t filled = tof.DecodeRawFrame(*raw, *depth, *ir);
        rawTof.FreeFrame(raw);
        return filled;
    }

    IdleProducer producer;
    TofDecode tof;
    FrameQueue rawTof{kFrameRawTof, 2};
    FrameQueue rawColour{kFrameRawColour, 2};
    StreamSwitches switches;
    DeviceStatus status;
    RawStreamParser parser{rawTof, rawColour, switches, &status, VEXA_M};
    FramePool depthPool{kFrameDepth, 1};
    FramePool irPool{kFrameIR, 1};
    Frame* depth = depthPool.AllocFrame(kFrameDepth);
    Frame* ir = irPool.AllocFrame(kFrameIR);
};

std::string kindName(const ::testing::TestParamInfo<const vcam::TofKind*>& info) {
    char name[32];
    std::snprintf(name, sizeof name, "type%02X%s", info.param->typeId,
                  info.param->depth && info.param->ir ? "_depth_ir" : (info.param->depth ? "_depth" : "_ir"));
    return name;
}

std::vector<const vcam::TofKind*> everyKind() {
    std::vector<const vcam::TofKind*> kinds;
    for (const vcam::TofKind& k : vcam::tofKinds())
        kinds.push_back(&k);
    return kinds;
}

class KindOrientation : public ::testing::TestWithParam<const vcam::TofKind*> {};

}  // namespace

// With an orientation set, every kind but the 16-bit ones is turned (640 wide becomes 640 high);
// only the one-image split kinds and the QVGA block report 16-bit grey, the rest keep their
// frame's own format (depth 0, IR 1).
TEST_P(KindOrientation, TurnedUnlessSixteenBitAndFormatByKind) {
    const vcam::TofKind& kind = *GetParam();
    FakeVad vad;
    Decoder d(&vad);
    d.tof.setRotation(0);
    const uint8_t filled = d.decode(block(kind.typeId, kind.payloadBytes));
    ASSERT_EQ(filled, (kind.depth ? 1 : 0) | (kind.ir ? 2 : 0));

    const bool sixteenBit = kind.packing == vcam::Packing::Le16;
    const bool onePart = !(kind.depth && kind.ir);
    const bool grey =
        (kind.packing == vcam::Packing::Split && onePart) || kind.packing == vcam::Packing::Qvga;
    const int height = kind.packing == vcam::Packing::Qvga ? 480 : kind.height;
    for (const Frame* f : {kind.depth ? d.depth : nullptr, kind.ir ? d.ir : nullptr}) {
        if (f == nullptr) continue;
        SCOPED_TRACE(f == d.depth ? "depth" : "ir");
        EXPECT_EQ(int{f->width}, sixteenBit ? 640 : height);
        EXPECT_EQ(int{f->height}, sixteenBit ? height : 640);
        EXPECT_EQ(f->dataLen, 640u * static_cast<uint32_t>(height) * 2u);
        const int32_t own = f == d.depth ? MxPixelFormatDepth16 : MxPixelFormatGray16;
        EXPECT_EQ(f->pixelFormat, grey ? MxPixelFormatGray16 : own);
    }
    EXPECT_EQ(vad.rotateCalls.load(), sixteenBit ? 0 : int{kind.depth} + int{kind.ir});
}

// The library's depth intrinsics describe the image it is given: turned sizes (and the
// principal point of the turned 640x360 image) for the turned kinds, the camera's own for the
// 16-bit kinds that arrive unturned.
TEST_P(KindOrientation, IntrinsicsFollowTheImage) {
    const vcam::TofKind& kind = *GetParam();
    FakeVad vad;
    Decoder d(&vad);
    PipelineConfig config;
    config.orientation = 0;
    config.depthIntrinsics = {500.0, 0.0, 320.0, 0.0, 500.0, 240.0, 0.0, 0.0, 1.0};
    const bool narrow = kind.packing != vcam::Packing::Qvga && kind.height == 360;
    d.tof.SetDataMode(narrow ? 5 : 0, config);
    d.tof.setRotation(config.orientation);
    ASSERT_NE(d.decode(block(kind.typeId, kind.payloadBytes)), 0);
    const Frame& f = kind.depth ? *d.depth : *d.ir;
    std::lock_guard<std::mutex> lock(vad.mutex);
    EXPECT_EQ(vad.depthSize1, int{f.width});
    EXPECT_EQ(vad.depthSize2, int{f.height});
    const bool turned = f.width < f.height;
    EXPECT_EQ(vad.depthIntrinsics[2], narrow && turned ? 260.0 : 320.0);
    EXPECT_EQ(vad.depthIntrinsics[5], narrow && !turned ? 180.0 : 240.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindOrientation, ::testing::ValuesIn(everyKind()), kindName);

// A bright point at column 5, row 7 of a 640x360 IR image and of a 640x360 colour image lands on
// the same pixel after the turn of each orientation: the library turns ToF frames, the colour
// decoder turns colour itself.
TEST(Orientation, ToFAndColourTurnTheSameWay) {
    std::unique_ptr<APIVadAdiRuvuvoz> vad(Get_APIVadAdiRuvuvoz());
    ASSERT_NE(vad, nullptr);
    constexpr int kWidth = 640, kHeight = 360, kX = 5, kY = 7;

    std::vector<uint16_t> codes(kWidth * kHeight, 0);
    codes[kY * kWidth + kX] = 4000;
    std::vector<uint8_t> payload(vcam::pack::packedBytes(vcam::Packing::Raw12, codes.size()));
    vcam::pack::raw12(codes.data(), codes.size(), payload.data());
    const std::vector<uint8_t> irBlock = block(0x28, payload);

    struct Case {
        int16_t orientation;
        int width, height;  // after the turn
    };
    for (const Case c : {Case{0, 360, 640}, Case{1, 640, 360}, Case{2, 360, 640}}) {
        SCOPED_TRACE(c.orientation);
        Decoder d(vad.get());
        d.tof.setRotation(c.orientation);
        ASSERT_EQ(d.decode(irBlock), 2);
        ASSERT_EQ(int{d.ir->width}, c.width);
        ASSERT_EQ(int{d.ir->height}, c.height);
        const auto* ir = reinterpret_cast<const uint16_t*>(d.ir->pFrameData);
        int irAt = -1;
        for (int i = 0; i < c.width * c.height; ++i)
            if (ir[i] == 4000) irAt = i;

        IdleProducer producer;
        RgbDecode rgb(&producer, vad.get());
        rgb.SetMode(StreamMode{kWidth, kHeight, 30}, Intrinsics{1000, 0, 960, 0, 1000, 540, 0, 0, 1},
                    c.orientation);
        rgb.setRotation(c.orientation);
        FramePool colourPool{kFrameColour, 1};
        Frame* colour = colourPool.AllocFrame(kFrameColour);
        colour->width = kWidth;
        colour->height = kHeight;
        colour->dataLen = kWidth * kHeight * 3;
        for (int b = 0; b < 3; ++b)
            colour->pFrameData[(kY * kWidth + kX) * 3 + b] = 255;
        rgb.postDecode(*colour, 3);
        ASSERT_EQ(int{colour->width}, c.width);
        ASSERT_EQ(int{colour->height}, c.height);
        int colourAt = -2;
        for (int i = 0; i < c.width * c.height; ++i)
            if (colour->pFrameData[i * 3] > 128) colourAt = i;
        colourPool.FreeFrame(colour);

        EXPECT_GE(irAt, 0);
        EXPECT_EQ(colourAt, irAt) << "IR at (" << irAt % c.width << ", " << irAt / c.width << "), colour at ("
                                  << colourAt % c.width << ", " << colourAt / c.width << ")";
    }
}

// Frames of one decoded kind out of their pool at once: the decoder's current frame, a full
// output queue, and Sync's ring, published set and the set a reader holds. The pools of a running
// pipeline hand out that many without running dry.
TEST(DecodedPools, CoverEveryHolderAtOnce) {
    IdleProducer producer;
    TofDecode tof(&producer, nullptr);
    RgbDecode rgb(&producer, nullptr);
    const int held = FrameQueue::kMaxLength + Sync::kHeldPerKind;  // besides the current frame
    for (FrameQueue* q : {&tof.depthQueue(), &tof.irQueue(), &rgb.colourQueue()}) {
        SCOPED_TRACE(q->frameType());
        std::vector<Frame*> taken;
        for (int i = 0; i < held; ++i)
            taken.push_back(q->AllocFrame(q->frameType()));
        for (Frame* f : taken)
            EXPECT_NE(f, nullptr);
        for (Frame* f : taken)
            if (f != nullptr) q->FreeFrame(f);
    }
}
