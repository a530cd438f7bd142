// The live view's hot paths: processing one 640x480 depth, IR and colour set for the pane, building
// the point cloud of one depth frame, and handing a set to both recorders, each beside memcpy of the
// same bytes; prints the ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "FrameProcessing.h"
#include "PointCloudBuilder.h"
#include "QCycleSaveImage.h"
#include "QCycleSaveVideo.h"
#include "RatioReporter.h"
#include "RecorderFeed.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A tilted plane from 300 to 1500 mm with a little texture, a band of holes, and an IR image to match.
FrameSet scene() {
    FrameSet s;
    s.depth.create(kHeight, kWidth, CV_16UC1);
    s.ir.create(kHeight, kWidth, CV_16UC1);
    s.rgb.create(kHeight, kWidth, CV_8UC3);
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            const int texture = (r * 7 + c * 13) % 17;
            s.depth.at<uint16_t>(r, c) =
                r >= 200 && r < 210 ? 0 : static_cast<uint16_t>(300 + c * 2 - r / 4 + texture);
            s.ir.at<uint16_t>(r, c) = static_cast<uint16_t>((r * 11 + c * 5) % 4000);
            s.rgb.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uint8_t>(c), static_cast<uint8_t>(r), 77);
        }
    }
    return s;
}

size_t setBytes(const FrameSet& s) {
    return s.depth.total() * s.depth.elemSize() + s.ir.total() * s.ir.elemSize() +
           s.rgb.total() * s.rgb.elemSize();
}

void copyBytes(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> in(bytes, 0x5A);
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ProcessFrameSet(benchmark::State& state) {
    const FrameSet working = scene();
    FrameSet display;
    ProcessingSwitches sw;
    sw.irImage = true;
    sw.rgbImage = true;
    FrameProcessor processor;
    for (auto _ : state) {
        ProbePoint depthProbe, irProbe;
        processor.process(working, sw, depthProbe, irProbe, display);
        benchmark::DoNotOptimize(display.depth.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(setBytes(working)));
}

void BM_ProcessMemcpy(benchmark::State& state) {
    copyBytes(state, setBytes(scene()));
}

void BM_PointCloudBuild(benchmark::State& state) {
    const FrameSet s = scene();
    CloudSwitches sw;
    CloudIntrinsics k{1.0f / 570, 1.0f / 570, 320, 240};
    PointCloudBuilder builder;
    std::vector<CloudPoint> points;
    points.reserve(kWidth * kHeight);
    for (auto _ : state) {
        builder.build(s.depth, s.ir, s.rgb, sw, k, static_cast<int>(state.range(0)), points);
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(s.depth.total() * s.depth.elemSize()));
}

void BM_PointCloudMemcpy(benchmark::State& state) {
    copyBytes(state, kWidth * kHeight * 2);
}

// The processing thread's share of recording: one set into both recorders' rings (full, so each push
// drops the oldest and reuses its buffers), with the conversions the video recorder needs.
void BM_FeedRecorders(benchmark::State& state) {
    const FrameSet s = scene();
    cv::Mat shownIr(kHeight, kWidth, CV_8UC1, cv::Scalar(90));
    cv::Mat shownDepth(kHeight, kWidth, CV_8UC3, cv::Scalar(10, 200, 30));
    QCycleSaveImage images;
    QCycleSaveVideo video;
    images.setCapacity(8);
    video.setCapacity(8);
    RecorderFeed feed;
    feed.setRecorders(&images, &video);
    for (auto _ : state) {
        feed.feed(s.ir, s.depth, s.rgb, shownIr, shownDepth, true, true);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(setBytes(s)));
}

void BM_FeedMemcpy(benchmark::State& state) {
    const FrameSet s = scene();
    // The image ring copies the set; the video ring three 8-bit three-channel frames.
    copyBytes(state, setBytes(s) + 3 * size_t(kWidth * kHeight * 3));
}

BENCHMARK(BM_ProcessFrameSet)->Name("LiveView/Process")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessMemcpy)->Name("LiveView/ProcessMemcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointCloudBuild)->Name("LiveView/PointCloud")->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointCloudMemcpy)->Name("LiveView/PointCloudMemcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FeedRecorders)->Name("LiveView/FeedRecorders")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FeedMemcpy)->Name("LiveView/FeedMemcpy")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* floor = "memcpy of the same bytes";
    reporter.printRatio("LiveView/Process", "LiveView/ProcessMemcpy", floor);
    reporter.printRatio("LiveView/PointCloud/2", "LiveView/PointCloudMemcpy", floor);
    reporter.printRatio("LiveView/PointCloud/1", "LiveView/PointCloudMemcpy", floor);
    reporter.printRatio("LiveView/FeedRecorders", "LiveView/FeedMemcpy", floor);
    benchmark::Shutdown();
    return 0;
}
