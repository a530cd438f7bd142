/*
 * Measures colour decoding of virtual-camera blocks: the pipeline's RgbDecode against the bare
 * TurboJPEG and libavcodec calls on the same compressed bytes, with memcpy of the compressed bytes
 * and of the decoded image as floors. makeStream renders frames with SceneStreamSource and cuts
 * each colour block out with findBlock. jpegStream and h264Stream keep one stream per size in
 * function-local statics, so each is rendered once, on first use, and shared by every benchmark
 * that asks for it. Each benchmark takes the width as range(0).
 */
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <turbojpeg.h>

#include <cstring>

#include "BenchSupport.h"
#include "pipeline/RgbDecode.h"

namespace {

// Frames rendered for each H.264 stream; the H.264 benchmarks cycle through all of them, wrapping
// from the last block back to the first.
constexpr int kGop = 30;

struct Stream {
    int width;
    int height;
    std::vector<std::vector<uint8_t>> blocks;  // blocks with head (kind '%')
};

// The colour kind set here must equal the typeId given to findBlock below, or findBlock finds no
// block and returns an empty vector. Frames are numbered from 1 up to frames.
Stream makeStream(int width, int height, vcam::ColourCodec codec, int frames) {
    vcam::SceneStreamOptions options;
    options.colourKind = 0x25;
    options.codec = codec;
    options.jpegQuality = 85;
    options.sensorNoise = true;  // decoding work as with a real sensor's images
    vcam::SceneStreamSource camera(options);
    vcam::StreamSettings settings;
    // Depth and IR are switched off so that the rendered buffer carries the colour block without
    // ToF blocks beside it.
    settings.depthEnabled = settings.irEnabled = false;
    settings.colourWidth = static_cast<uint16_t>(width);
    settings.colourHeight = static_cast<uint16_t>(height);
    Stream s{width, height, {}};
    for (int n = 1; n <= frames; ++n)
        s.blocks.push_back(benchsupport::findBlock(
            benchsupport::cameraBuffer(camera, static_cast<uint32_t>(n), settings), 0x25));
    return s;
}

// Width 640 selects the 640x480 stream and any other width the 1920x1080 one.
const Stream& jpegStream(int width) {
    static const Stream small = makeStream(640, 480, vcam::ColourCodec::Jpeg, 1);
    static const Stream large = makeStream(1920, 1080, vcam::ColourCodec::Jpeg, 1);
    return width == 640 ? small : large;
}

const Stream& h264Stream(int width) {
    static const Stream small = makeStream(640, 480, vcam::ColourCodec::H264, kGop);
    static const Stream large = makeStream(1920, 1080, vcam::ColourCodec::H264, kGop);
    return width == 640 ? small : large;
}

// Follows the same rule as the stream accessors: 640 gives 480, anything else 1080.
int heightOf(int width) {
    return width == 640 ? 480 : 1080;
}

}  // namespace

// Our decode of one colour block into a pooled frame (no pre-processing library).
static void BM_OursJpeg(benchmark::State& state) {
    const Stream& s = jpegStream(static_cast<int>(state.range(0)));
    benchsupport::IdleProducer producer;
    RgbDecode rgb(&producer, nullptr);
    rgb.SetMode(StreamMode{static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height), 30}, Intrinsics{},
                -1);
    rgb.setColourPixelFormat(3);
    // One frame is taken from the decoder's own colour queue before the loop and overwritten by
    // every decode, so the loop times no allocation; it goes back to the queue at the end.
    Frame* frame = rgb.colourQueue().AllocFrame(kFrameColour);
    for (auto _ : state) {
        rgb.DecodeRGB(s.blocks[0].data(), static_cast<uint32_t>(s.blocks[0].size()), *frame);
        benchmark::DoNotOptimize(frame->dataLen);
    }
    // Only the last decode's dataLen is checked; zero means the block produced no image.
    if (frame->dataLen == 0) state.SkipWithError("not decoded");
    rgb.colourQueue().FreeFrame(frame);
}

// The bare TurboJPEG call on the same JPEG.
static void BM_BareTjDecompress2(benchmark::State& state) {
    const Stream& s = jpegStream(static_cast<int>(state.range(0)));
    tjhandle handle = tjInitDecompress();
    std::vector<uint8_t> out(static_cast<std::size_t>(s.width) * s.height * 3);
    // The head is 5 bytes because findBlock reads any type other than 0x2C with a three-byte
    // length and a 5-byte head, so the JPEG data starts at offset 5 and is the block's size less
    // 5.
    const uint8_t* jpeg = s.blocks[0].data() + 5;
    const auto size = static_cast<unsigned long>(s.blocks[0].size() - 5);
    for (auto _ : state) {
        const int rc = tjDecompress2(handle, jpeg, size, out.data(), s.width, 0, s.height, TJPF_RGB, 0);
        benchmark::DoNotOptimize(rc);
    }
    tjDestroy(handle);
}

// Our decode of a whole group of pictures, one access unit per block, in stream order.
static void BM_OursH264(benchmark::State& state) {
    const Stream& s = h264Stream(static_cast<int>(state.range(0)));
    benchsupport::IdleProducer producer;
    RgbDecode rgb(&producer, nullptr);
    rgb.SetMode(StreamMode{static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height), 30}, Intrinsics{},
                -1);
    rgb.setColourPixelFormat(3);
    Frame* frame = rgb.colourQueue().AllocFrame(kFrameColour);
    std::size_t i = 0;
    int missing = 0;
    for (auto _ : state) {
        // Blocks are fed in the order they were rendered, since H.264 pictures can refer to
        // earlier ones; after block 29 the index wraps back to block 0.
        const auto& b = s.blocks[i++ % s.blocks.size()];
        rgb.DecodeRGB(b.data(), static_cast<uint32_t>(b.size()), *frame);
        // Counts each iteration whose decode left no image, so a single late or lost picture fails
        // the run.
        missing += frame->dataLen == 0;
    }
    if (missing > 0) state.SkipWithError("frames missing");
    rgb.colourQueue().FreeFrame(frame);
}

// The bare libavcodec send/receive on the same access units.
static void BM_BareSendReceive(benchmark::State& state) {
    const Stream& s = h264Stream(static_cast<int>(state.range(0)));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // One thread and the low-delay flag, so that a receive right after each send can already
    // return that packet's picture instead of lagging behind.
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Padded copies of the access units, as libavcodec wants its input.
    std::vector<std::vector<uint8_t>> units;
    for (const auto& b : s.blocks) {
        std::vector<uint8_t> u(b.begin() + 5, b.end());
        u.resize(u.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        units.push_back(std::move(u));
    }
    std::size_t i = 0;
    int missing = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % units.size();
        packet->data = units[k].data();
        // The packet's size leaves out the padding, which only has to be readable past the end of
        // the data.
        packet->size = static_cast<int>(units[k].size() - AV_INPUT_BUFFER_PADDING_SIZE);
        avcodec_send_packet(ctx, packet);
        const int rc = avcodec_receive_frame(ctx, frame);
        // Any nonzero result, such as the decoder asking for more input, counts as a missing
        // frame.
        missing += rc != 0;
        // Releases the decoded picture's buffers before the next receive, so they do not pile up
        // across iterations.
        av_frame_unref(frame);
    }
    if (missing > 0) state.SkipWithError("frames missing");
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
}

// A memcpy of the compressed bytes, and of the decoded image's bytes.
static void BM_MemcpyCompressed(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const bool h264 = state.range(1) != 0;
    const Stream& s = h264 ? h264Stream(width) : jpegStream(width);
    std::size_t bytes = 0;
    for (const auto& b : s.blocks)
        bytes += b.size();
    // The average block size, head included, by integer division: two blocks of 3000 and 3001
    // bytes give 6001 / 2 = 3000.
    bytes /= s.blocks.size();
    std::vector<uint8_t> in(bytes, 1);
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

static void BM_MemcpyImage(benchmark::State& state) {
    // Three bytes per pixel: 640 x 480 x 3 = 921,600 bytes, and 1920 x 1080 x 3 = 6,220,800.
    const std::size_t bytes =
        static_cast<std::size_t>(state.range(0)) * heightOf(static_cast<int>(state.range(0))) * 3;
    std::vector<uint8_t> in(bytes, 1);
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_OursJpeg)->Name("Jpeg/ours")->Arg(640)->Arg(1920)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTjDecompress2)
    ->Name("Jpeg/tjDecompress2")
    ->Arg(640)
    ->Arg(1920)
    ->Unit(benchmark::kMicrosecond);
// The second argument 0 makes the memcpy floor use the JPEG stream's block sizes.
BENCHMARK(BM_MemcpyCompressed)
    ->Name("Jpeg/memcpy_compressed")
    ->Args({640, 0})
    ->Args({1920, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursH264)->Name("H264/ours")->Arg(640)->Arg(1920)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSendReceive)->Name("H264/send_receive")->Arg(640)->Arg(1920)->Unit(benchmark::kMicrosecond);
// The second argument 1 makes it use the H.264 stream's blocks.
BENCHMARK(BM_MemcpyCompressed)
    ->Name("H264/memcpy_compressed")
    ->Args({640, 1})
    ->Args({1920, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyImage)->Name("memcpy_image")->Arg(640)->Arg(1920)->Unit(benchmark::kMicrosecond);
