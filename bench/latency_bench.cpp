// Latency of the whole road: from the virtual camera handing a buffer to the transport until
// Mx2_GetFrame returns its frame, through the real shared library, at 60 frames per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "morvex_api.h"
#include "stream/SceneStreamSource.h"
#include "usb/VirtualUsbCamera.h"

namespace {

using Clock = std::chrono::steady_clock;

// The scene stream, stamping the moment each buffer is handed to the transport (buffers are
// rendered ahead of that). Buffers carry the low byte of their number as the sync byte, which
// comes back in the frame's syncFlag.
class StampingSource : public vcam::StreamSource {
public:
    explicit StampingSource(vcam::SceneStreamOptions options) : scene_(options) {}
    std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                           const vcam::StreamSettings& settings) override {
        return scene_.nextBuffer(out, capacity, frameNumber, settings);
    }
    void handedOver(uint32_t frameNumber) override {
        const int64_t now = Clock::now().time_since_epoch().count();
        stamps_[frameNumber & 0xFF].store(now);
        const int64_t last = lastStamp_.exchange(now);
        if (last == 0) return;
        const int64_t gap = now - last;
        if (gap > maxGap_.load()) maxGap_.store(gap);
        if (gap > kLateGap.count()) lateSends_.fetch_add(1);
    }
    Clock::time_point sentAt(uint8_t syncByte) const {
        return Clock::time_point(Clock::duration(stamps_[syncByte].load()));
    }
    // The longest time between two hand-overs, and how many came later than 1.5 frame periods.
    double maxGapMs() const {
        return std::chrono::duration<double, std::milli>(Clock::duration(maxGap_.load())).count();
    }
    double lateSends() const { return static_cast<double>(lateSends_.load()); }

private:
    static constexpr Clock::duration kLateGap = std::chrono::microseconds(25000);  // 1.5 periods at 60 fps
    vcam::SceneStreamSource scene_;
    std::array<std::atomic<int64_t>, 256> stamps_{};
    std::atomic<int64_t> lastStamp_{0};
    std::atomic<int64_t> maxGap_{0};
    std::atomic<int64_t> lateSends_{0};
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_FrameLatency(benchmark::State& state) {
    const int kFrames = static_cast<int>(state.range(0));
    char tmpl[] = "/tmp/morvex-latency-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const std::string bus = root + "/bus";
    ::setenv("MORVEX_USB_BUS", bus.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);

    vcam::SceneStreamOptions options;
    options.codec = vcam::ColourCodec::Jpeg;
    StampingSource source(options);
    vcam::VirtualUsbCamera camera(bus, VEXA_N, "SN-LATENCY", 60.0, &source);

    std::vector<double> latencies;
    std::set<uint32_t> depthIndexes, irIndexes, colourIndexes;
    for (auto _ : state) {
        Mx2_Initialize();
        uint32_t count = 0;
        for (int i = 0; i < 3 && count == 0; ++i)
            Mx2_GetDeviceCount(&count);
        MxDeviceInfo info{};
        MxDeviceHandle handle = nullptr;
        if (count == 0 || Mx2_GetDeviceInfo(&info, 0) != 0 || Mx2_OpenDevice(info.uri, &handle) != 0) {
            state.SkipWithError("no camera");
            break;
        }
        Mx2_SetRGBResolution(handle, 0, MxRGB_1280_720);
        Mx2_StartStream(handle, 0);
        while (static_cast<int>(depthIndexes.size()) < kFrames) {
            uint32_t mask = 0;
            if (Mx2_ReadNextFrame(handle, 0, &mask) != 0) continue;
            MxFrame frame{};
            if ((mask & MX_FRAME_READY_DEPTH) && Mx2_GetFrame(handle, 0, MxDepthFrame, &frame) == 0) {
                const auto now = Clock::now();
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(now - source.sentAt(frame.syncFlag)).count());
                depthIndexes.insert(frame.frameIndex);
            }
            if ((mask & MX_FRAME_READY_IR) && Mx2_GetFrame(handle, 0, MxIRFrame, &frame) == 0) {
                irIndexes.insert(frame.frameIndex);
            }
            if ((mask & MX_FRAME_READY_RGB) && Mx2_GetFrame(handle, 0, MxRGBFrame, &frame) == 0) {
                colourIndexes.insert(frame.frameIndex);
            }
        }
        Mx2_StopStream(handle, 0);
        Mx2_CloseDevice(handle);
        Mx2_Shutdown();
    }
    // Frames lost: gaps between the first and the last index each stream delivered (the first
    // frames after the start are skipped while the camera settles).
    auto lost = [](const std::set<uint32_t>& s) {
        if (s.size() < 2) return 0.0;
        return static_cast<double>(*s.rbegin() - *s.begin() + 1 - s.size());
    };
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["lost_depth"] = lost(depthIndexes);
    state.counters["lost_ir"] = lost(irIndexes);
    state.counters["lost_colour"] = lost(colourIndexes);
    state.counters["late_sends"] = source.lateSends();
    state.counters["max_send_gap_ms"] = source.maxGapMs();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_FrameLatency)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

// What the machine itself allows: how late one thread that does nothing else wakes for a deadline
// every 1/60 s (it sleeps until about 1 ms before and waits out the rest). Lateness here reaches
// every thread of the road above.
void BM_WakeLateness(benchmark::State& state) {
    const int kPeriods = static_cast<int>(state.range(0));
    const auto period = std::chrono::microseconds(16667);
    std::vector<double> late;
    late.reserve(static_cast<std::size_t>(kPeriods));
    for (auto _ : state) {
        auto due = Clock::now();
        for (int i = 0; i < kPeriods; ++i) {
            due += period;
            std::this_thread::sleep_until(due - std::chrono::milliseconds(1));
            while (Clock::now() < due) {
            }
            late.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
        }
    }
    state.counters["median_ms"] = percentile(late, 0.5);
    state.counters["p99_ms"] = percentile(late, 0.99);
    state.counters["max_ms"] = percentile(late, 1.0);
}
BENCHMARK(BM_WakeLateness)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
