// ProcessDepth on a 640x480 depth image with noise, holes and speckles, one switch set per case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "support/NoisyDepth.h"

namespace {

// kWidth and kHeight give both the intrinsics size and the scene size, so the depth image always
// matches the size SetIntrinsics was told.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// These are bit flags. Each Arg below is one flag, or all five ORed together, and each setter gets
// switches & flag, which is nonzero only when that bit is set.
enum Switch { kSmoothing = 1, kSpatial = 2, kTime = 4, kRealDepth = 8, kLens = 16 };

void BM_ProcessDepth(benchmark::State& state) {
    const int switches = static_cast<int>(state.range(0));
    // The unique_ptr owns the object from Get_APIVadAdiRuvuvoz and deletes it when the run ends,
    // so every Arg builds and configures a fresh instance.
    std::unique_ptr<APIVadAdiRuvuvoz> lib(Get_APIVadAdiRuvuvoz());
    const double matrix[9] = {520, 0, 319.5, 0, 520, 239.5, 0, 0, 1};
    const double lens[5] = {-0.12, 0.03, 0.0005, -0.0004, 0.0};
    lib->SetIntrinsics(0, matrix, kWidth, kHeight);
    lib->SetDistortion(0, lens, 5);
    lib->SetFilterParams(VadFilterParams{{6, 3, 3, 4, 5, 5, 0, 5, 2, 1, 0}});
    lib->SetSmoothingFilter(switches & kSmoothing);
    lib->SetSpatialFilter(switches & kSpatial);
    lib->SetTimeFilter(switches & kTime);
    lib->SetRealDepthCorrection(switches & kRealDepth);
    lib->SetDepthDistortionCorrection(switches & kLens);
    // Two scenes are built with different last arguments. The loop alternates them, so consecutive
    // ProcessDepth calls never see the same frame.
    const std::vector<uint16_t> frames[2] = {noisyDepthScene(kWidth, kHeight, 1),
                                             noisyDepthScene(kWidth, kHeight, 2)};
    std::vector<uint16_t> work(frames[0].size());
    std::size_t i = 0;
    for (auto _ : state) {
        // ProcessDepth gets a pointer into work, so a fresh frame is copied in on every iteration.
        // i++ & 1 gives 0, 1, 0, 1 and so on. The copy sits inside the timed loop and counts in
        // each time.
        work = frames[i++ & 1];
        VadImage image{work.data(), kVadGray16, kWidth, kHeight};
        benchmark::DoNotOptimize(lib->ProcessDepth(&image));
    }
}
BENCHMARK(BM_ProcessDepth)
    ->ArgName("switches")
    ->Arg(kSmoothing)
    ->Arg(kSpatial)
    ->Arg(kTime)
    ->Arg(kRealDepth)
    ->Arg(kLens)
    ->Arg(kSmoothing | kSpatial | kTime | kRealDepth | kLens)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
