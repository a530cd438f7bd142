/*
 * Times TofDecode::DecodeADI on one 640x480 ToF block of each packing family and each content,
 * against memcpy of fixed byte counts as the floor. Setup loads the three factory measuring ranges
 * into the decoder, selects range 3 there and in the rendered stream, renders frame 1 and cuts out
 * the block of the requested kind. The two output frames come from a two-frame pool once and every
 * iteration overwrites them.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchSupport.h"
#include "pipeline/TofDecode.h"

namespace {

// Members are initialised in declaration order, so the producer exists before tof takes its
// address and the pool exists before depth and ir are taken from it.
struct Setup {
    benchsupport::IdleProducer producer;
    TofDecode tof{&producer, nullptr};
    FramePool outputs{kFrameDepth, 2};
    Frame* depth = outputs.AllocFrame(kFrameDepth);
    Frame* ir = outputs.AllocFrame(kFrameDepth);
    std::vector<uint8_t> block;

    explicit Setup(uint8_t typeId) {
        MxMeasuringRange ranges[3];
        vcam::SceneStreamSource::factoryRanges(ranges);
        for (int g = 0; g < 3; ++g)
            tof.setParameter(g, ranges[g]);
        tof.setDepthRange(3);
        vcam::SceneStreamOptions options;
        // The stream renders its ToF block with the same kind that findBlock looks for below.
        options.tofKind = typeId;
        vcam::SceneStreamSource camera(options);
        vcam::StreamSettings settings;
        // Colour is off so that the buffer holds no colour block.
        settings.colourEnabled = false;
        settings.depthRange = 3;
        block = benchsupport::findBlock(benchsupport::cameraBuffer(camera, 1, settings), typeId);
    }
};

}  // namespace

// One 640x480 block decoded into depth (through the range's table) and/or IR frames.
static void BM_TofDecode(benchmark::State& state) {
    Setup s(static_cast<uint8_t>(state.range(0)));
    // Written by DecodeADI and checked after the loop; still zero means nothing was decoded.
    uint8_t filled = 0;
    for (auto _ : state) {
        const uint32_t used =
            s.tof.DecodeADI(s.block.data(), static_cast<uint32_t>(s.block.size()), *s.depth, *s.ir, &filled);
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    if (filled == 0) state.SkipWithError("block not decoded");
    // Throughput counts the whole block, head included.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.block.size()));
}

// The same bytes copied.
static void BM_TofMemcpy(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::vector<uint8_t> in(bytes, 0x5A);
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Per packing family: depth, IR, depth and IR.
BENCHMARK(BM_TofDecode)
    ->Name("TofDecode/raw12")
    ->Arg(0x21)
    ->Arg(0x22)
    ->Arg(0x23)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TofDecode)
    ->Name("TofDecode/split")
    ->Arg(0x41)
    ->Arg(0x42)
    ->Arg(0x43)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TofDecode)
    ->Name("TofDecode/be12")
    ->Arg(0x51)
    ->Arg(0x52)
    ->Arg(0x53)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TofDecode)
    ->Name("TofDecode/le16")
    ->Arg(0x61)
    ->Arg(0x62)
    ->Arg(0x63)
    ->Unit(benchmark::kMicrosecond);
// Byte counts for the copy floor, set by hand; they compare with the decode runs only as long as
// they equal the sizes of the rendered blocks.
BENCHMARK(BM_TofMemcpy)
    ->Name("TofMemcpy")
    ->Arg(460805)
    ->Arg(921605)
    ->Arg(614405)
    ->Arg(1228805)
    ->Unit(benchmark::kMicrosecond);
