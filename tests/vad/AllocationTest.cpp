/*
 * Checks that a library's per-frame image operations make no heap allocation once warmed up.
 * Sanitizer malloc hooks count each allocation while a thread-local flag is set, and the flag is
 * raised only around the library calls, so building the test's own images is not counted. Frame
 * configures one library object with calibration, depth range and every correction and filter. Its
 * run() walks a full per-frame sequence, called twice before counting. Without a sanitizer runtime
 * the weak hook symbol is null and the test is skipped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "VadTestSupport.h"

// Provided by the sanitizer runtimes; absent in a plain build, where the test is skipped.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

using namespace vadtest;

namespace {

// Thread-local, so allocations made by other threads are never counted.
thread_local bool counting = false;
// Atomic because the hook can be called from any thread.
std::atomic<int> allocations{0};

void onAllocation(const volatile void*, std::size_t) {
    if (counting) allocations.fetch_add(1);
}
// Releases are not counted; only the number of allocations matters.
void onRelease(const volatile void*) {}

// Installs the hooks once per process; a null symbol or a zero return leaves them off, and the
// test then skips.
bool installHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    return installed;
}

// Every per-frame operation with every switch on, as a session runs them for one frame.
class Frame {
public:
    // Depth is camera 0 at 64 × 48 and colour is camera 1 at 128 × 72. They share one lens
    // distortion, with an identity rotation and a shift of 20 along the first axis between them.
    Frame() {
        const Pinhole depthCamera{64, 64, 31.5, 23.5, 64, 48};
        const Pinhole colourCamera{80, 80, 63.5, 35.5, 128, 72};
        const double lens[5] = {-0.2, 0.03, 0.001, 0.001, 0};
        const double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const double t[3] = {20, 0, 0};
        lib_->SetIntrinsics(0, depthCamera.matrix().data(), 64, 48);
        lib_->SetIntrinsics(1, colourCamera.matrix().data(), 128, 72);
        lib_->SetDistortion(0, lens, 5);
        lib_->SetDistortion(1, lens, 5);
        lib_->SetExtrinsics(r, t);
        lib_->SetDepthRange(1, 5000, 100);
        // Calls each correction and filter setter through a member pointer with true, so every
        // switch is on.
        for (auto set :
             {&APIVadAdiRuvuvoz::SetIrDistortionCorrection, &APIVadAdiRuvuvoz::SetColourCorrection,
              &APIVadAdiRuvuvoz::SetColourDistortionCorrection, &APIVadAdiRuvuvoz::SetRealDepthCorrection,
              &APIVadAdiRuvuvoz::SetDepthDistortionCorrection, &APIVadAdiRuvuvoz::SetSmoothingFilter,
              &APIVadAdiRuvuvoz::SetTimeFilter, &APIVadAdiRuvuvoz::SetSpatialFilter})
            ((*lib_).*set)(true);
    }

    // Returns how many calls gave a nonzero code. Depth cycles through 1000, 1001 and 1002 by
    // frame and has one zero pixel at (20, 20), so the filters see change and a hole.
    int run(int frame) {
        int failures = 0;
        Depth depth = depthImage(64, 48, static_cast<uint16_t>(1000 + frame % 3));
        depth.at(20, 20) = 0;
        Depth ir = depthImage(64, 48, 300);
        auto ok = [&](int rc) { failures += rc != 0; };
        ok(lib_->Rotate(&depth.record, 0));
        ok(lib_->Rotate(&depth.record, 2));
        ok(lib_->ProcessDepth(&depth.record));
        ok(lib_->ProcessIr(&ir.record));
        ok(lib_->ConvertYuvToColour(&colour_.record, 1, 6, 3));
        // Sets the colour record to 128 × 72 before the colour steps, whatever size the conversion
        // left.
        colour_.record.width = 128, colour_.record.height = 72;
        ok(lib_->ProcessColour(&colour_.record));
        ok(lib_->Crop(&colour_.record, 16, 0, 96, 72));
        ok(lib_->Resize(&colour_.record, 128, 72, 1));
        ok(lib_->Mirror(&colour_.record, &colour_.record, 1));
        ok(lib_->MapDepthToColour(&depth.record, &colour_.record, &mappedColour_.record));
        ok(lib_->MapColourToDepthAndIr(&colour_.record, &depth.record, &ir.record, &mappedDepth_.record,
                                       &mappedIr_.record));
        ok(lib_->MapColourToIr(&colour_.record, &ir.record, &mappedIr_.record));
        ok(lib_->Resize(&mappedDepth_.record, 256, 144, 1));
        ok(lib_->AutoExposure(&mappedDepth_.record, &colour_.record, 2, 300, 1200, result_));
        ok(lib_->IrTo8Bit(48, 64, ir8_.data(), ir.pixels.data()));
        ok(lib_->GetLibraryImage(&library_.record));
        return failures;
    }

    // Members are initialised before the constructor body runs, so lib_ is ready when the body
    // configures it.
    std::unique_ptr<APIVadAdiRuvuvoz> lib_ = makeLibrary();
    Colour colour_ = colourImage(128, 72, 128 * 96 * 3);
    Colour mappedColour_ = colourImage(64, 48);
    // Sized for the 256 × 144 resize in run().
    Depth mappedDepth_ = depthImage(256, 144, 0);
    Depth mappedIr_ = depthImage(128, 72, 0);
    Depth library_ = depthImage(64, 48, 0, kVadLibraryImageBytes / 2);
    std::vector<uint8_t> ir8_ = std::vector<uint8_t>(64 * 48);
    uint8_t result_[29] = {};
};

TEST(Allocation, SteadyFramesAllocateNothingInTheLibrary) {
    if (!installHooks()) GTEST_SKIP() << "needs a sanitizer runtime to count allocations";
    Frame frame;
    ASSERT_EQ(frame.run(0), 0);  // the first frame builds the tables
    ASSERT_EQ(frame.run(1), 0);
    // Images of the frame are made outside the counted region.
    std::vector<Depth> depths;
    int failures = 0;
    // Reset after the warm-up so only the loop's library calls are counted.
    allocations = 0;
    for (int i = 0; i < 100; ++i) {
        // Fresh images are made each pass before counting starts, and they are released at the end
        // of the body, after counting stops.
        Depth depth = depthImage(64, 48, 1000);
        Depth ir = depthImage(64, 48, 300);
        counting = true;
        failures += frame.lib_->ProcessDepth(&depth.record) != 0;
        failures += frame.lib_->ProcessIr(&ir.record) != 0;
        failures += frame.lib_->Rotate(&depth.record, 1) != 0;
        failures += frame.lib_->ConvertYuvToColour(&frame.colour_.record, 1, 5, 4) != 0;
        frame.colour_.record.width = 128, frame.colour_.record.height = 72;
        failures += frame.lib_->ProcessColour(&frame.colour_.record) != 0;
        failures += frame.lib_->Resize(&frame.colour_.record, 128, 96, 1) != 0;
        failures += frame.lib_->Crop(&frame.colour_.record, 0, 12, 128, 72) != 0;
        failures += frame.lib_->Mirror(&frame.colour_.record, &frame.colour_.record, -1) != 0;
        failures += frame.lib_->MapDepthToColour(&depth.record, &frame.colour_.record,
                                                 &frame.mappedColour_.record) != 0;
        failures +=
            frame.lib_->MapColourToDepthAndIr(&frame.colour_.record, &depth.record, &ir.record,
                                              &frame.mappedDepth_.record, &frame.mappedIr_.record) != 0;
        failures += frame.lib_->MapColourToIrWithDepth(&frame.colour_.record, &depth.record, &ir.record,
                                                       &frame.mappedIr_.record) != 0;
        failures += frame.lib_->AutoExposure(&frame.mappedDepth_.record, &frame.colour_.record, 1, 300, 1200,
                                             frame.result_) != 0;
        failures += frame.lib_->IrTo8Bit(48, 64, frame.ir8_.data(), ir.pixels.data()) != 0;
        counting = false;
    }
    EXPECT_EQ(failures, 0);
    // Any allocation inside the library calls across 100 steady frames fails the test.
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
