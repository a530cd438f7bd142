/*
 * Times RawStreamParser cutting one virtual-camera buffer into its blocks and filing them into raw
 * ToF and raw colour frames, against a plain memcpy of the same buffer as the floor.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchSupport.h"
#include "pipeline/RawStreamParser.h"

namespace {

std::vector<uint8_t> typicalBuffer() {
    // Status block, sync byte, 640x480 depth and IR, a 640x360 JPEG.
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    settings.statusPayload.assign(22, 1);
    return benchsupport::cameraBuffer(camera, 1, settings);
}

}  // namespace

// One raw buffer cut into blocks and filed into its raw ToF and raw colour frames.
static void BM_ParseBuffer(benchmark::State& state) {
    const std::vector<uint8_t> buffer = typicalBuffer();
    // After each Parse, the frames it filed are popped and freed with the timer paused, so only
    // Parse is timed and filed frames do not pile up in the five-frame queues across iterations.
    FrameQueue rawTof(kFrameRawTof, 5);
    FrameQueue rawColour(kFrameRawColour, 5);
    StreamSwitches switches;
    DeviceStatus status;
    RawStreamParser parser(rawTof, rawColour, switches, &status, VEXA_K);
    for (auto _ : state) {
        parser.Parse(buffer.data(), static_cast<uint32_t>(buffer.size()));
        state.PauseTiming();
        rawTof.FreeFrame(rawTof.Pop());
        rawColour.FreeFrame(rawColour.Pop());
        state.ResumeTiming();
    }
    // Throughput counts the whole buffer once per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
    state.counters["bytes"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_ParseBuffer)->Unit(benchmark::kMicrosecond);

static void BM_ParseBufferMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> buffer = typicalBuffer();
    std::vector<uint8_t> out(buffer.size());
    for (auto _ : state) {
        std::memcpy(out.data(), buffer.data(), buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_ParseBufferMemcpy)->Unit(benchmark::kMicrosecond);
