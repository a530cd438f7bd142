// The multi-range fusion step of data mode 11 for one 640x480 depth frame (the frame kept in its
// range's slot, then the fused image written over it), with two and three ranges, beside the
// memcpy of one frame. Prints each step's time as a multiple of the memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "pipeline/DepthTable.h"
#include "pipeline/WdrFusion.h"
#include "stream/Scene.h"
#include "stream/SceneStreamSource.h"
#include "stream/TofEncoding.h"

namespace {

constexpr uint32_t kSamples = 640 * 480;
constexpr std::size_t kFrameBytes = kSamples * 2;

// The room as each range decodes it, and the set-up of a record over it.
struct Frames {
    std::vector<uint16_t> byRange[9];
    std::shared_ptr<const WdrFusion> fusion;

    explicit Frames(MxWDROutputMode record) {
        MxMeasuringRange ranges[3];
        vcam::SceneStreamSource::factoryRanges(ranges);
        std::vector<float> depthMm;
        std::vector<uint16_t> amplitude;
        vcam::Scene::deepRoom().render(640, 480, depthMm, amplitude);
        for (uint32_t r = 0; r < 9; ++r) {
            const uint16_t maxDepth = ranges[r / 3].maxDepth[r % 3];
            const DepthTable table = DepthTable::build(maxDepth, 0);
            const vcam::DepthCoder coder(maxDepth, 0);
            byRange[r].resize(kSamples);
            for (uint32_t i = 0; i < kSamples; ++i)
                byRange[r][i] = table[coder.code(depthMm[i])];
        }
        fusion = WdrFusion::build(WdrFusion{}, record, [&ranges](uint32_t r) {
            return WdrFusion::Limits{ranges[r / 3].effectiveMaxDepth[r % 3],
                                     ranges[r / 3].effectiveMinDepth[r % 3]};
        });
    }
};

MxWDROutputMode record(int32_t total) {
    MxWDROutputMode r{};
    r.totalRange = total;
    r.range1 = 0;
    r.range2 = 2;
    r.range3 = 5;
    return r;
}

void BM_WdrFusionStep(benchmark::State& state) {
    const int32_t total = static_cast<int32_t>(state.range(0));
    Frames frames(record(total));
    if (!frames.fusion) {
        state.SkipWithError("no set-up");
        return;
    }
    const std::vector<uint16_t>& nearFrame = frames.byRange[0];
    std::vector<uint16_t> nearSlot(kSamples), midSlot = frames.byRange[2], farSlot = frames.byRange[5];
    std::vector<uint16_t> depth(kSamples);
    for (auto _ : state) {
        // A near frame arrives: it is kept in its slot, then the fused image is written over it.
        std::memcpy(nearSlot.data(), nearFrame.data(), kFrameBytes);
        frames.fusion->fuse(nearSlot.data(), midSlot.data(), farSlot.data(), depth.data(), kSamples);
        benchmark::DoNotOptimize(depth.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint16_t> in(kSamples, 1234), out(kSamples);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kFrameBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

}  // namespace

BENCHMARK(BM_FrameMemcpy)->Name("FrameMemcpy/640x480")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WdrFusionStep)
    ->Name("WdrFusionStep/640x480/ranges")
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string& name : reporter.names())
        if (name != "FrameMemcpy/640x480") reporter.printRatio(name, "FrameMemcpy/640x480", "memcpy of one frame");
    benchmark::Shutdown();
    return 0;
}
