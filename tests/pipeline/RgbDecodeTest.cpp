/*
 * Runs the colour decoder on its own thread behind a raw stream parser and checks the frames it
 * delivers: size, channel order, trailing value, frame index, and the crop, resize and intrinsics
 * it passes to the pre-processing library. ColourHarness is the decoder's producer. A fed buffer
 * goes through the parser into a raw colour queue, the decoder pulls from that queue and releases
 * frames back into it, and decoded frames are polled from the decoder's colour queue and returned
 * with give. Buffers come from the virtual camera or from single JPEG, H.264 or garbage blocks
 * built here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "PipelineSupport.h"
#include "pipeline/RawStreamParser.h"
#include "pipeline/RgbDecode.h"
#include "stream/SceneStreamSource.h"

using namespace pipetest;
using namespace std::chrono;

namespace {

// A running colour decoder fed through the parser; decoded frames are taken from its queue.
class ColourHarness : public Producer {
public:
    explicit ColourHarness(bool withLibrary, StreamMode wanted, int32_t colourFormat)
        : rgb_(this, withLibrary ? &vad : nullptr) {
        rgb_.SetMode(wanted, Intrinsics{900, 0, 960, 0, 900, 540, 0, 0, 1}, -1);
        rgb_.setColourPixelFormat(colourFormat);
        rgb_.Start();
    }
    // The thread is stopped in the destructor body, which runs before any member, including the
    // raw queue the thread reads, is destroyed.
    ~ColourHarness() override { rgb_.StopAndJoin(); }

    void feed(const std::vector<uint8_t>& buffer) {
        parser_.Parse(buffer.data(), static_cast<uint32_t>(buffer.size()));
    }
    // The next decoded frame (the caller gives it back), or null after the time-out (generous: a
    // 1080p H.264 frame under ThreadSanitizer on a loaded machine is slow).
    Frame* next(milliseconds timeout = milliseconds(10000)) {
        // Busy-polls the decoded queue, without sleeping, until the deadline.
        const auto end = steady_clock::now() + timeout;
        while (steady_clock::now() < end) {
            if (Frame* f = rgb_.colourQueue().Pop()) return f;
        }
        return nullptr;
    }
    void give(Frame* f) { rgb_.colourQueue().FreeFrame(f); }
    // Waits until every raw frame was taken and decoded.
    void settle() {
        // Waits at most 200 x 5 ms = 1 s, until the raw queue is empty and four of its five frames
        // are free again.
        for (int i = 0; i < 200 && (rawColour_.size() > 0 || rawColour_.pool()->freeCount() < 4); ++i)
            std::this_thread::sleep_for(milliseconds(5));
    }

    // Accumulates ready bits. The first test expects only 4 to have been raised.
    void SetSingleFrameReady(uint8_t mask) override { ready |= mask; }
    int GetRawTofFrame(Frame** f) override { return *f = nullptr, -1; }
    int GetRawRgbFrame(Frame** f) override {
        *f = rawColour_.Pop();
        // Returns -1 when the raw queue is empty.
        return *f != nullptr ? 0 : -1;
    }
    void ReleaseRawTofFrame(Frame*) override {}
    void ReleaseRawRgbFrame(Frame* f) override { rawColour_.FreeFrame(f); }

    FakeVad vad;
    std::atomic<int> ready{0};
    RgbDecode& rgb() { return rgb_; }

private:
    FrameQueue rawTof_{kFrameRawTof, 1};
    FrameQueue rawColour_{kFrameRawColour, 5};
    StreamSwitches switches_;
    DeviceStatus status_;
    RawStreamParser parser_{rawTof_, rawColour_, switches_, &status_, VEXA_M};
    // Declared last, so it is built after the queues, parser and fake library it uses.
    RgbDecode rgb_;
};

struct ColourCase {
    uint8_t kind;
    uint16_t width, height;  // the image in the block
    uint16_t wantW, wantH;   // the wanted stream
    vcam::ColourCodec codec;
    int32_t format;
};

std::string caseName(const ::testing::TestParamInfo<ColourCase>& info) {
    const ColourCase& c = info.param;
    char name[64];
    // For example, kind31_1920x1080_jpeg_rgb. Format 3 is named rgb and any other format bgr.
    std::snprintf(name, sizeof name, "kind%02X_%dx%d_%s_%s", c.kind, c.width, c.height,
                  c.codec == vcam::ColourCodec::Jpeg ? "jpeg" : "h264", c.format == 3 ? "rgb" : "bgr");
    return name;
}

std::vector<ColourCase> colourCases() {
    std::vector<ColourCase> cases;
    // 2 codecs x 2 formats x 4 kinds = 16 cases. In each, the block's image already has the wanted
    // stream size.
    for (vcam::ColourCodec codec : {vcam::ColourCodec::Jpeg, vcam::ColourCodec::H264})
        for (int32_t format : {3, 4}) {
            cases.push_back({0x31, 1920, 1080, 1920, 1080, codec, format});
            cases.push_back({0x32, 1280, 720, 1280, 720, codec, format});
            cases.push_back({0x33, 640, 360, 640, 360, codec, format});
            cases.push_back({0x25, 640, 480, 640, 480, codec, format});
        }
    return cases;
}

class EveryColourKind : public ::testing::TestWithParam<ColourCase> {};

}  // namespace

// Buffers 1 to 3 of the virtual camera: each frame has the stream's size, the byte order asked
// for, the trailing float x 1000 and the index of the buffer it came in (read from the image).
TEST_P(EveryColourKind, DeliversSizeOrderReservedAndIndex) {
    const ColourCase& c = GetParam();
    ColourHarness harness(true, StreamMode{c.wantW, c.wantH, 30}, c.format);
    vcam::SceneStreamOptions options;
    options.colourKind = c.kind;
    options.codec = c.codec;
    options.jpegQuality = 95;
    vcam::SceneStreamSource camera(options);
    vcam::StreamSettings settings;
    // Colour only, so each buffer yields just a colour frame.
    settings.depthEnabled = settings.irEnabled = false;
    settings.colourWidth = c.width;
    settings.colourHeight = c.height;
    std::vector<uint8_t> reference;
    // The unencoded scene, used to check channel order after lossy decoding.
    camera.scene().renderColour(c.width, c.height, reference);

    for (uint32_t n = 1; n <= 3; ++n) {
        std::vector<uint8_t> b(3u << 20);
        b.resize(camera.nextBuffer(b.data(), b.size(), n, settings));
        ASSERT_GT(b.size(), 0u);
        harness.feed(b);
        Frame* f = harness.next();
        ASSERT_NE(f, nullptr) << "frame " << n;
        EXPECT_EQ(f->frameIndex, n);
        EXPECT_EQ(int{f->width}, c.width);
        EXPECT_EQ(int{f->height}, c.height);
        EXPECT_EQ(f->dataLen, uint32_t{c.width} * c.height * 3);
        EXPECT_EQ(f->pixelFormat, c.format);
        EXPECT_EQ(f->frameType, kFrameColour);
        EXPECT_EQ(f->contentFlags, 0x4u);
        // Kind 0x25 carries no trailing float, so reserved stays 0. For the other kinds, the float
        // is multiplied by 1000.
        const float expected = c.kind == 0x25 ? 0.0f : vcam::SceneStreamSource::trailingValue(n) * 1000.0f;
        EXPECT_FLOAT_EQ(f->reserved, expected);
        EXPECT_EQ(vcam::Scene::readFrameNumber(f->pFrameData + 1, c.width, c.height, 3), n);
        // Byte order: a pixel of the room (below the number squares), channel by channel.
        const std::size_t at = (static_cast<std::size_t>(c.height / 2) * c.width + c.width / 2) * 3;
        const uint8_t* got = f->pFrameData + at;
        const uint8_t* want = reference.data() + at;
        // Format 3 keeps red first, format 4 blue first. A tolerance of 12 absorbs the codec loss.
        const int r = c.format == 3 ? got[0] : got[2];
        const int bl = c.format == 3 ? got[2] : got[0];
        EXPECT_NEAR(r, want[0], 12);
        EXPECT_NEAR(got[1], want[1], 12);
        EXPECT_NEAR(bl, want[2], 12);
        harness.give(f);
    }
    EXPECT_EQ(harness.ready.load(), 4);
    if (c.codec == vcam::ColourCodec::H264) {
        // With H.264, each of the three frames goes through one YUV conversion in the library.
        EXPECT_EQ(harness.vad.convertCalls.load(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryColourKind, ::testing::ValuesIn(colourCases()), caseName);

namespace {
// Renders the scene at the given size, JPEG-encodes it at quality 90 and wraps it as one block of
// the given kind.
std::vector<uint8_t> jpegBlock(uint8_t kind, int width, int height, bool trailing) {
    vcam::Scene scene;
    std::vector<uint8_t> rgb;
    scene.renderColour(width, height, rgb);
    vcam::JpegEncoder encoder;
    std::vector<uint8_t> jpeg;
    EXPECT_TRUE(encoder.encode(rgb.data(), width, height, 90, jpeg));
    if (trailing) jpeg.insert(jpeg.end(), {0, 0, 0x80, 0x3F});  // 1.0f
    return block(kind, jpeg);
}
}  // namespace

TEST(RgbDecode, NarrowImageForA480StreamIsCutAndScaled) {
    // A 640x360 image cannot fill a 640x480 stream, so the library crops it once and resizes it
    // once. The result is 640 x 480 x 3 = 921600 bytes, and the trailing 1.0 becomes a reserved
    // value of 1000.
    ColourHarness harness(true, StreamMode{640, 480, 30}, 3);
    harness.feed(jpegBlock(0x33, 640, 360, true));
    Frame* f = harness.next();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(int{f->width}, 640);
    EXPECT_EQ(int{f->height}, 480);
    EXPECT_EQ(f->dataLen, 921600u);
    EXPECT_FLOAT_EQ(f->reserved, 1000.0f);
    EXPECT_EQ(harness.vad.cropCalls.load(), 1);
    EXPECT_EQ(harness.vad.resizeCalls.load(), 1);
    harness.give(f);
    // A full 640x480 image is delivered as it is.
    harness.feed(jpegBlock(0x25, 640, 480, false));
    f = harness.next();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(int{f->height}, 480);
    // The crop count stays at 1, since a full 640x480 image needs no crop.
    EXPECT_EQ(harness.vad.cropCalls.load(), 1);
    harness.give(f);
}

TEST(RgbDecode, JpegOfAnotherSizeIsNotDelivered) {
    LogCapture log;
    // No library here. A 1920x1080 JPEG for a 1280x720 stream yields no frame within 300 ms, only
    // the two log lines.
    ColourHarness harness(false, StreamMode{1280, 720, 30}, 3);
    harness.feed(jpegBlock(0x32, 1920, 1080, true));
    EXPECT_EQ(harness.next(milliseconds(300)), nullptr);
    EXPECT_TRUE(log.contains("ERROR in turbo decode while width or height is not right"));
    EXPECT_TRUE(log.contains("DecodeRGB is failed."));
}

TEST(RgbDecode, H264OfAnotherSizeIsDroppedAndBrokenStreamsGiveNothing) {
    LogCapture log;
    ColourHarness harness(false, StreamMode{640, 360, 30}, 4);
    vcam::Scene scene;
    std::vector<uint8_t> rgb;
    scene.renderColour(320, 240, rgb);
    vcam::H264Encoder encoder(320, 240, 30);
    ASSERT_TRUE(encoder.ok()) << "no H.264 encoder";
    std::vector<uint8_t> unit;
    ASSERT_TRUE(encoder.encode(rgb.data(), unit));
    // A 320x240 H.264 unit is decoded, then dropped because it does not match the 640x360 stream.
    harness.feed(block(0x25, unit));
    EXPECT_EQ(harness.next(milliseconds(300)), nullptr);
    EXPECT_TRUE(log.contains(
        "DecodedRGB frame resolution does not match we want. framemode 640, 360 ; decoded 320 ,240"));

    // A start code followed by garbage: no image, nothing copied, nothing delivered.
    std::vector<uint8_t> garbage = {0, 0, 0, 1, 0x65, 0xFF, 0x12, 0x34, 0x00, 0x9A, 0xBC};
    harness.feed(block(0x31, garbage));
    EXPECT_EQ(harness.next(milliseconds(300)), nullptr);
    EXPECT_EQ(harness.rgb().decodeType(), RgbDecode::kH264);  // a start code wins over the kind
}

TEST(RgbDecode, UnusableBlocksAreLoggedAndTheFirstTenDumped) {
    ScopedTempCwd cwd;
    LogCapture log;
    ColourHarness harness(false, StreamMode{640, 360, 30}, 3);
    // The dump counter is shared by the whole process and may already have been raised by earlier
    // tests. Only the process's first ten dumps write files.
    const int before = RgbDecode::dumpCount();
    for (int i = 0; i < 11; ++i) {
        harness.feed(block(0x25, std::vector<uint8_t>{0x12, 0x34, static_cast<uint8_t>(i)}));
        // Waiting after each feed lets each block be decoded before the next one arrives.
        harness.settle();
    }
    EXPECT_EQ(RgbDecode::dumpCount(), before + 11);
    EXPECT_EQ(log.count("err m_DecodeType: -1, data_size: 3"), 11u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(cwd.path())) {
        ++files;
        const std::string name = entry.path().filename().string();
        // Each name is a 3-character prefix plus _raw.bin.
        EXPECT_EQ(name.size(), 11u);
        EXPECT_EQ(name.substr(3), "_raw.bin");
        EXPECT_EQ(std::filesystem::file_size(entry.path()), 8u);  // the whole block, head included
    }
    // With before = 0 this is 10 files, with before = 5 it is 5, and at 10 or more it is none.
    EXPECT_EQ(files, std::max(0, std::min(10, before + 11) - before));
}

TEST(RgbDecode, ColourIntrinsicsFollowTheStream) {
    FakeVad vad;
    struct : Producer {
        void SetSingleFrameReady(uint8_t) override {}
        int GetRawTofFrame(Frame** f) override { return *f = nullptr, -1; }
        int GetRawRgbFrame(Frame** f) override { return *f = nullptr, -1; }
        void ReleaseRawTofFrame(Frame*) override {}
        void ReleaseRawRgbFrame(Frame*) override {}
    } producer;
    RgbDecode rgb(&producer, &vad);
    const Intrinsics m{900, 0, 960, 0, 900, 540, 0, 0, 1};
    rgb.SetMode(StreamMode{1280, 720, 30}, m, -1);
    // At 1280x720 every term scales by 2/3: 900 becomes 600, 960 becomes 640, and 540 becomes 360.
    EXPECT_DOUBLE_EQ(vad.colourIntrinsics[0], 600.0);
    EXPECT_DOUBLE_EQ(vad.colourIntrinsics[2], 640.0);
    EXPECT_DOUBLE_EQ(vad.colourIntrinsics[4], 600.0);
    EXPECT_DOUBLE_EQ(vad.colourIntrinsics[5], 360.0);
    EXPECT_EQ(vad.colourSize1, 1280);
    EXPECT_EQ(vad.colourSize2, 720);
    rgb.SetMode(StreamMode{640, 480, 30}, m, -1);  // the 4:3 window of the 16:9 image
    // At 640x360 scale, the 4:3 window is 480 wide, starting at x = 80, then scaled by 4/3. So fx
    // = 900 / 3 x 4/3 = 400, and cx = (320 - 80) x 4/3 = 320.
    EXPECT_DOUBLE_EQ(vad.colourIntrinsics[0], 400.0);
    EXPECT_DOUBLE_EQ(vad.colourIntrinsics[2], (320.0 - 80.0) * 4.0 / 3.0);
    // With 2 as the third argument, the sizes given to the library swap to 480 by 640.
    rgb.SetMode(StreamMode{640, 480, 30}, m, 2);
    EXPECT_EQ(vad.colourSize1, 480);
    EXPECT_EQ(vad.colourSize2, 640);
}

TEST(RgbDecode, DecodedFormatsByName) {
    // The decoder's pixel format 0 must map to I420.
    EXPECT_EQ(H264Decoder::pixelFormatOf(0 /* yuv420p */), H264Decoder::kDecodedI420);
}
