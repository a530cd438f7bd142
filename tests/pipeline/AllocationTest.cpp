// Counts the heap allocations of the steady frame path: this executable replaces the global
// operator new with a counting one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "PipelineSupport.h"
#include "pipeline/ImageProc.h"
#include "stream/SceneStreamSource.h"

namespace {
// Off during setup and warm-up, so only the measured window is counted.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* counted(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-size request becomes 1 byte, so each call returns a distinct non-null pointer; a
    // failed malloc throws bad_alloc, as operator new must.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
// Every delete form, sized and unsized, releases with free to pair with the malloc in counted.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace pipetest;

TEST(SteadyPath, NoHeapAllocationAcross100Frames) {
    // Buffers made up front: ToF (depth and IR) and a JPEG colour block each.
    std::vector<std::vector<uint8_t>> buffers;
    {
        // The source lives in an inner scope, so it is destroyed before counting starts.
        vcam::SceneStreamSource camera;
        vcam::StreamSettings settings;
        settings.colourWidth = 640;
        settings.colourHeight = 360;
        for (uint32_t n = 1; n <= 4; ++n) {
            // Each buffer starts at 3 MiB (3145728 bytes) and is cut to the length that nextBuffer
            // wrote for sequence number n.
            std::vector<uint8_t> b(3u << 20);
            b.resize(camera.nextBuffer(b.data(), b.size(), n, settings));
            buffers.push_back(std::move(b));
        }
    }
    BufferSource source;
    source.loop(std::move(buffers));
    source.setPace(std::chrono::milliseconds(8));
    DeviceStatus status;
    PipelineSetup setup;
    setup.deviceType = VEXA_M;
    setup.source = &source;
    setup.status = &status;
    ImageProc proc(std::move(setup));
    proc.setColourPixelFormat(3);
    PipelineConfig config;
    std::snprintf(config.serialNumber, sizeof config.serialNumber, "SN-ALLOC");
    config.colourStream = StreamMode{640, 360, 30};
    vcam::SceneStreamSource::factoryRanges(config.measuringRanges);
    proc.SetMode(config);
    proc.setStreaming(true);
    proc.Start();

    // Makes at most sets*20 attempts (for 100 sets, 2000) and counts a set only when the mask is
    // 0x7 and all three frames are fetched.
    auto readSets = [&proc](int sets) {
        int got = 0;
        for (int attempt = 0; attempt < sets * 20 && got < sets; ++attempt) {
            uint32_t mask = 0;
            if (proc.ReadNextFrame(&mask) != 0 || mask != 0x7) continue;
            // These frames are made inside the counted window, so building and filling them must
            // not allocate.
            Frame depth, ir, colour;
            if (proc.GetFrame(MxDepthFrame, &depth) == 0 && proc.GetFrame(MxIRFrame, &ir) == 0 &&
                proc.GetFrame(MxRGBFrame, &colour) == 0)
                ++got;
        }
        return got;
    };
    // Runs before counting, so allocations made in the first sets stay out of the count.
    ASSERT_EQ(readSets(10), 10);  // warm-up: pools, queues and codecs settle

    g_allocations.store(0);
    g_counting.store(true);
    const int sets = readSets(100);
    g_counting.store(false);
    EXPECT_EQ(sets, 100);
    EXPECT_EQ(g_allocations.load(), 0);
    // The pipeline must have taken in at least as many buffers as the sets that were read.
    EXPECT_GE(proc.bufferCounter(), 100u);
}
