/*
 * Runs one library object from three processing threads while the main thread keeps flipping every
 * switch and rewriting the camera, range and filter parameters, and counts any call that returns
 * nonzero. Once the workers finish, it turns every switch off and checks that a depth image then
 * passes unchanged. A second test drives two objects from two threads with filters on, and checks
 * that flat frames come back untouched in each.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "VadTestSupport.h"

using namespace vadtest;

namespace {

using SwitchSetter = void (*)(APIVadAdiRuvuvoz&, bool);
// One setter per on/off switch, held in a table so the control loop can walk all of them each
// round and set them all off at the end.
const SwitchSetter kSwitches[] = {
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetIrDistortionCorrection(on); },
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetColourCorrection(on); },
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetColourDistortionCorrection(on); },
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetRealDepthCorrection(on); },
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetDepthDistortionCorrection(on); },
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetSmoothingFilter(on); },
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetTimeFilter(on); },
    [](APIVadAdiRuvuvoz& l, bool on) { l.SetSpatialFilter(on); },
};

// A decoder thread, a colour thread and a reader process frames while a control thread flips
// every switch and changes the parameters.
TEST(Concurrency, SwitchesAndParametersChangeWhileFramesAreProcessed) {
    // Camera 0 gets the 80x60 depth intrinsics and camera 1 the 160x90 colour ones, so the mapping
    // calls in the reader thread have both cameras set up.
    auto lib = makeLibrary();
    const Pinhole depthCamera{100, 100, 39.5, 29.5, 80, 60};
    const Pinhole colourCamera{120, 120, 79.5, 44.5, 160, 90};
    lib->SetIntrinsics(0, depthCamera.matrix().data(), 80, 60);
    lib->SetIntrinsics(1, colourCamera.matrix().data(), 160, 90);

    constexpr int kFrames = 40;
    // Counts the worker threads still running; each one decrements it once after its last frame,
    // and the control loop below stops when it reaches zero.
    std::atomic<int> running{3};
    std::atomic<int> failures{0};
    // Any nonzero return counts as a failure; the counter is atomic because all three workers
    // report into it at once.
    auto check = [&](int rc) {
        if (rc != 0) failures.fetch_add(1);
    };

    std::thread tof([&] {
        for (int i = 0; i < kFrames; ++i) {
            // The depth value moves with the frame index (1000, 1001, ...), so successive frames
            // differ for the time filter.
            Depth depth = depthImage(80, 60, static_cast<uint16_t>(1000 + i));
            Depth ir = depthImage(80, 60, 500);
            check(lib->ProcessDepth(&depth.record));
            check(lib->ProcessIr(&ir.record));
            // Code 0 turns counter-clockwise and code 2 clockwise, so the pair brings the 80x60
            // image back to its own size before the next frame.
            check(lib->Rotate(&depth.record, 0));
            check(lib->Rotate(&depth.record, 2));
        }
        running.fetch_sub(1);
    });
    std::thread rgb([&] {
        for (int i = 0; i < kFrames; ++i) {
            Colour colour = colourImage(160, 90);
            check(lib->ConvertYuvToColour(&colour.record, 1, 6, 4));
            check(lib->ProcessColour(&colour.record));
            check(lib->Crop(&colour.record, 10, 0, 140, 90));
            check(lib->Resize(&colour.record, 160, 90, 1));
        }
        running.fetch_sub(1);
    });
    std::thread reader([&] {
        for (int i = 0; i < kFrames; ++i) {
            Depth depth = depthImage(80, 60, 1200);
            Depth ir = depthImage(80, 60, 400);
            Colour colour = colourImage(160, 90);
            // Each mapped output takes the target camera's size: depth and IR mapped into the
            // colour frame are 160x90, and colour mapped into the depth frame is 80x60.
            Depth mappedDepth = depthImage(160, 90, 0);
            Depth mappedIr = depthImage(160, 90, 0);
            Colour mappedColour = colourImage(80, 60);
            check(lib->MapDepthToColour(&depth.record, &colour.record, &mappedColour.record));
            check(lib->MapColourToDepthAndIr(&colour.record, &depth.record, &ir.record, &mappedDepth.record,
                                             &mappedIr.record));
            check(lib->Rotate(&mappedDepth.record, 1));
            check(lib->Mirror(&mappedDepth.record, &mappedDepth.record, 1));
            // The buffer holds kVadLibraryImageBytes / 2 samples; width and height are set to zero
            // before the call, as LibraryTest does.
            Depth library = depthImage(80, 60, 0, kVadLibraryImageBytes / 2);
            library.record.width = library.record.height = 0;
            lib->GetLibraryImage(&library.record);  // -1 until the first depth frame
        }
        running.fetch_sub(1);
    });

    const double lens[5] = {-0.1, 0.01, 0, 0, 0};
    const double none[5] = {0, 0, 0, 0, 0};
    const double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Every value below is derived from the round number, so each round changes all the state the
    // workers read.
    for (int round = 0; running.load() > 0; ++round) {
        int index = 0;
        for (SwitchSetter set : kSwitches)
            set(*lib, (round + index++) % 2 == 0);
        const double t[3] = {static_cast<double>(round % 30), 0, 0};
        lib->SetExtrinsics(r, t);
        // Alternates between cameras 0 and 1, and gives two rounds with the lens coefficients,
        // then two with all zeros.
        lib->SetDistortion(round % 2, round % 4 < 2 ? lens : none, 5);
        lib->SetDepthRange(round % 9, 800 + round % 1000, 100);
        lib->SetFilterParams(VadFilterParams{{round % 10, 3, 2, 4, 5, 5, 0, 5, round % 3, 2, 0}});
        lib->SetTimeFilterDepth(round % 2);
        // Rounds 0, 7, 14 and so on also reset processing, in the middle of the other threads'
        // frames.
        if (round % 7 == 0) lib->ResetProcessing();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tof.join();
    rgb.join();
    reader.join();
    EXPECT_EQ(failures.load(), 0);

    // Switches settle: with everything off and no limits a depth image passes unchanged.
    for (SwitchSetter set : kSwitches)
        set(*lib, false);
    // All-zero range arguments, with every switch already off, leave nothing that should change
    // the frame, so the zero pixel must stay 0 and the others 1500.
    lib->SetDepthRange(0, 0, 0);
    Depth depth = depthImage(80, 60, 1500);
    depth.at(3, 3) = 0;
    ASSERT_EQ(lib->ProcessDepth(&depth.record), 0);
    EXPECT_EQ(depth.at(3, 3), 0);
    EXPECT_EQ(depth.at(4, 4), 1500);
}

TEST(Concurrency, ObjectsOfTwoSessionsRunSideBySide) {
    auto first = makeLibrary();
    auto second = makeLibrary();
    // Smoothing and the time filter are on, yet every frame is flat, so the test expects no sample
    // to move. If the two objects shared filter history, frames at 1000 and 3000 could blend and
    // the counts would be nonzero.
    auto run = [](APIVadAdiRuvuvoz& lib, uint16_t value, int& changed) {
        lib.SetSmoothingFilter(true);
        lib.SetTimeFilter(true);
        for (int i = 0; i < 30; ++i) {
            Depth d = depthImage(64, 48, value);
            lib.ProcessDepth(&d.record);
            for (uint16_t v : d.pixels)
                changed += v != value;
        }
    };
    int changedA = 0, changedB = 0;
    // Each thread writes only its own counter, which is read after join, so no atomic is needed.
    std::thread a([&] { run(*first, 1000, changedA); });
    std::thread b([&] { run(*second, 3000, changedB); });
    a.join();
    b.join();
    EXPECT_EQ(changedA, 0);
    EXPECT_EQ(changedB, 0);
}

}  // namespace
