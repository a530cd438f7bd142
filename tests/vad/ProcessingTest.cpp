/*
 * Checks the depth, IR and colour pre-processing library against small synthetic images whose
 * right answers are known in advance. Each test makes a fresh library with makeLibrary, switches
 * on stages or sets limits, intrinsics and lens coefficients, and runs ProcessDepth, ProcessIr or
 * ProcessColour. The checks then read the same pixel buffer the record points at, so results are
 * expected in place. Parameterised suites cover filter combinations, speckle group shapes and
 * depth ranges. The other tests cover time filtering, real-depth and lens correction, grey-world
 * balance, refused inputs and refused intrinsics.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "VadTestSupport.h"

using namespace vadtest;

namespace {

// Bit flags, so one int in FilterCase can say which filters to turn on; they are powers of two and
// can be ORed, e.g. kSmoothing | kTime is 5.
enum Switch { kSmoothing = 1, kSpatial = 2, kTime = 4 };

// Sets all three switches on every call, so a missing bit turns its filter off rather than leaving
// it as it was; each masked value is nonzero only when its bit is set.
void setFilters(APIVadAdiRuvuvoz& lib, int switches) {
    lib.SetSmoothingFilter(switches & kSmoothing);
    lib.SetSpatialFilter(switches & kSpatial);
    lib.SetTimeFilter(switches & kTime);
}

// One filter combination: name labels the test instance, switches holds Switch bits, and
// fillsAHole says whether a lone zero sample is expected to take its neighbours' depth.
struct FilterCase {
    const char* name;
    int switches;
    bool fillsAHole;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

// A uniform 1500 image must come out unchanged over three frames, so no combination may shift a
// flat surface, even the time filter with what it keeps from earlier frames.
TEST_P(FilterTest, FlatStaysFlat) {
    auto lib = makeLibrary();
    setFilters(*lib, GetParam().switches);
    for (int frame = 0; frame < 3; ++frame) {
        // A new image each frame, because processing writes into d.pixels.
        Depth d = depthImage(32, 24, 1500);
        ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
        for (uint16_t v : d.pixels)
            ASSERT_EQ(v, 1500);
    }
}

// One zero at (10,10) in a 1500 field: smoothing and spatial filtering are expected to fill it,
// and no filter or the time filter alone leave it. Its neighbour (11,10) must stay at 1500 in
// every case.
TEST_P(FilterTest, SinglePixelHole) {
    auto lib = makeLibrary();
    setFilters(*lib, GetParam().switches);
    Depth d = depthImage(32, 24, 1500);
    d.at(10, 10) = 0;
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    EXPECT_EQ(d.at(10, 10), GetParam().fillsAHole ? 1500 : 0);
    EXPECT_EQ(d.at(11, 10), 1500);
}

// The lambda names each instance after FilterCase::name; the All row shows that adding the time
// filter does not undo the hole filling of the other two.
INSTANTIATE_TEST_SUITE_P(Switches, FilterTest,
                         ::testing::Values(FilterCase{"None", 0, false},
                                           FilterCase{"Smoothing", kSmoothing, true},
                                           FilterCase{"Spatial", kSpatial, true},
                                           FilterCase{"Time", kTime, false},
                                           FilterCase{"All", kSmoothing | kSpatial | kTime, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Spatial filtering alone must clear an isolated sample yet keep a sharp step between two planes:
// noise goes, the depth edge is not blurred.
TEST(SpatialFilter, RemovesALoneSampleAndKeepsEdges) {
    auto lib = makeLibrary();
    lib->SetSpatialFilter(true);
    // Starting from 0 leaves (5,5) with no valid neighbours; columns 16 to 23 get 1000 and 24 to
    // 31 get 3000, so columns 23 and 24 are the two sides of the edge checked at row 12.
    Depth d = depthImage(32, 24, 0);
    d.at(5, 5) = 900;  // a lone sample in empty space
    for (int y = 0; y < 24; ++y)
        for (int x = 16; x < 32; ++x)
            d.at(x, y) = x < 24 ? 1000 : 3000;  // two planes meeting at x = 24
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    EXPECT_EQ(d.at(5, 5), 0);
    EXPECT_EQ(d.at(23, 12), 1000);
    EXPECT_EQ(d.at(24, 12), 3000);
}

// One pixel to set, by position and depth value.
struct Sample {
    int x, y;
    uint16_t value;
};

// One speckle scene: minSize is the group size passed to the filter, samples are drawn on an empty
// image, and kept says whether all of them survive or all are cleared.
struct SpeckleCase {
    const char* name;
    int minSize;
    std::vector<Sample> samples;
    bool kept;
};

// Builds count samples along one row, going right from (x, y), all with the same value; e.g.
// line(5, 3, 3, 1000) gives (5,3), (6,3) and (7,3).
std::vector<Sample> line(int x, int y, int count, uint16_t value) {
    std::vector<Sample> s;
    for (int i = 0; i < count; ++i)
        s.push_back({x + i, y, value});
    return s;
}

class SpeckleTest : public ::testing::TestWithParam<SpeckleCase> {};

// Only the speckle search runs: no spatial passes, no hole filling; alike within 5 %.
TEST_P(SpeckleTest, SmallGroupsGoAndLargeOnesStay) {
    const SpeckleCase& c = GetParam();
    auto lib = makeLibrary();
    lib->SetSpatialFilter(true);
    // SetFilterParams must accept the block; its fourth field carries minSize narrowed to
    // uint16_t, which holds every case here (100 at most).
    ASSERT_EQ(lib->SetFilterParams(
                  VadFilterParams{{6, 3, 2, static_cast<uint16_t>(c.minSize), 5, 5, 0, 5, 0, 0, 0}}),
              0);
    // 160 x 8 is wide enough for the 100-sample line starting at x = 10 and ending at x = 109.
    Depth d = depthImage(160, 8, 0);
    for (const Sample& s : c.samples)
        d.at(s.x, s.y) = s.value;
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    // Every sample of a case is held to the same outcome, so a group is kept or removed whole; the
    // message names the failing pixel.
    for (const Sample& s : c.samples)
        EXPECT_EQ(d.at(s.x, s.y), c.kept ? s.value : 0) << "at " << s.x << "," << s.y;
}

// The cases sit just around each rule: 3 and 4 samples against minSize 4, diagonal-only
// neighbours, a difference checked from both sides, a group in the corner, and 99 against 100
// samples. In JoinedBothWays, 1050 is exactly 50 (5 % of 1000) from 1000, so the limit is
// inclusive.
INSTANTIATE_TEST_SUITE_P(
    Groups, SpeckleTest,
    ::testing::Values(SpeckleCase{"Lone", 4, {{5, 3, 1000}}, false},
                      SpeckleCase{"ThreeInARow", 4, line(5, 3, 3, 1000), false},
                      SpeckleCase{
                          "FourInAnL", 4, {{5, 3, 1000}, {6, 3, 1010}, {7, 3, 1020}, {7, 4, 1030}}, true},
                      SpeckleCase{"DiagonalsDoNotJoin", 2, {{5, 2, 1000}, {6, 3, 1000}, {7, 4, 1000}}, false},
                      // 52 mm is within 5 % of 1052 but not of 1000: joins must hold both ways.
                      SpeckleCase{"JoinedOnlyOneWay", 2, {{5, 3, 1000}, {6, 3, 1052}}, false},
                      SpeckleCase{"JoinedBothWays", 2, {{5, 3, 1000}, {6, 3, 1050}}, true},
                      SpeckleCase{"EdgeOfTheImage", 3, {{0, 0, 1000}, {0, 1, 1000}, {1, 0, 1000}}, true},
                      // Beyond the local search: the whole image is labelled.
                      SpeckleCase{"LongLineShort", 100, line(10, 5, 99, 2000), false},
                      SpeckleCase{"LongLineLongEnough", 100, line(10, 5, 100, 2000), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The time filter keeps state across ProcessDepth calls: a small step moves only part of the way,
// a large one passes at once, and ResetProcessing clears what was kept.
TEST(TimeFilter, FollowsSmallChangesSlowlyAndJumpsWithLargeOnes) {
    auto lib = makeLibrary();
    lib->SetTimeFilter(true);
    Depth d = depthImage(4, 4, 1000);
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    d = depthImage(4, 4, 1020);
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    EXPECT_EQ(d.at(1, 1), 1003);  // 1000 + 20 / 8, rounded
    // The step from the filtered 1003 to 2000 is 997, far larger than the first, and must come
    // through unchanged.
    d = depthImage(4, 4, 2000);
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    EXPECT_EQ(d.at(1, 1), 2000);
    d = depthImage(4, 4, 2010);
    // Without the reset, 2010 after 2000 would be a small step and come out near 2001 (2000 + 10 /
    // 8); reading exactly 2010 shows that the kept state is gone.
    ASSERT_EQ(lib->ResetProcessing(), 0);
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    EXPECT_EQ(d.at(1, 1), 2010);
}

// One range case: the limits for SetDepthRange, the value for samples above the maximum, a uniform
// sample, and the value expected after processing.
struct LimitCase {
    int32_t minDepth, maxDepth, aboveMax;
    uint16_t sample, expected;
};

class DepthLimitTest : public ::testing::TestWithParam<LimitCase> {};

// SetDepthRange is called with the maximum before the minimum.
TEST_P(DepthLimitTest, SamplesOutsideTheRange) {
    const LimitCase& c = GetParam();
    auto lib = makeLibrary();
    ASSERT_EQ(lib->SetDepthRange(4, c.maxDepth, c.minDepth), 0);
    ASSERT_EQ(lib->SetOutOfMaxRange(c.aboveMax), 0);
    Depth d = depthImage(2, 2, c.sample);
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    EXPECT_EQ(d.at(0, 0), c.expected);
}

// 500 and 4000 are kept and 499 and 4001 are zeroed. With aboveMax 65535, a sample of 4001 becomes
// 65535. With limits 0, 0, every sample passes, even 65535 or 7.
INSTANTIATE_TEST_SUITE_P(Ranges, DepthLimitTest,
                         ::testing::Values(LimitCase{500, 4000, 0, 499, 0}, LimitCase{500, 4000, 0, 500, 500},
                                           LimitCase{500, 4000, 0, 4000, 4000},
                                           LimitCase{500, 4000, 0, 4001, 0},
                                           LimitCase{500, 4000, 0, 65535, 0},
                                           LimitCase{500, 4000, 65535, 4001, 65535},
                                           LimitCase{0, 0, 0, 65535, 65535}, LimitCase{0, 0, 0, 7, 7}));

// Each call must return -1: minimum above maximum (200 > 100), a negative minimum, a maximum
// beyond 16-bit depth (70000 > 65535), and an above-range value of -2.
TEST(DepthLimits, RefusesInvertedOrNegativeLimits) {
    auto lib = makeLibrary();
    EXPECT_EQ(lib->SetDepthRange(0, 100, 200), -1);
    EXPECT_EQ(lib->SetDepthRange(0, 100, -1), -1);
    EXPECT_EQ(lib->SetDepthRange(0, 70000, 0), -1);
    EXPECT_EQ(lib->SetOutOfMaxRange(-2), -1);
}

// The 160 x 120 depth camera: focal length 200 on both axes and principal point at the centre,
// (160 - 1) / 2 = 79.5 and (120 - 1) / 2 = 59.5.
const Pinhole kDepthCamera{200, 200, 79.5, 59.5, 160, 120};

// Each sample is expected to be divided by the length of its normalised ray (x, y, 1). At (0,0), x
// = -0.3975 and y = -0.2975, the length is about 1.1165 and 2000 becomes about 1791. The centre
// pixel stays near 2000 and a zero sample stays zero.
TEST(RealDepth, DistanceAlongTheRayBecomesDistanceAlongTheAxis) {
    auto lib = makeLibrary();
    ASSERT_EQ(lib->SetIntrinsics(0, kDepthCamera.matrix().data(), 160, 120), 0);
    lib->SetRealDepthCorrection(true);
    Depth d = depthImage(160, 120, 2000);
    d.at(3, 4) = 0;
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    const double x = (0 - 79.5) / 200, y = (0 - 59.5) / 200;
    EXPECT_NEAR(d.at(0, 0), 2000 / std::sqrt(1 + x * x + y * y), 1.0);
    EXPECT_NEAR(d.at(79, 59), 2000, 1.0);
    EXPECT_EQ(d.at(3, 4), 0);

    // An image of half the size scales the matrix with it.
    Depth half = depthImage(80, 60, 2000);
    // The 80 x 60 image uses intrinsics set for 160 x 120, yet pixel (0,0) must get the same
    // corner factor, within a looser tolerance of 6.
    ASSERT_EQ(lib->ProcessDepth(&half.record), 0);
    EXPECT_NEAR(half.at(0, 0), 2000 / std::sqrt(1 + x * x + y * y), 6.0);
}

// Coefficients in the (k1, k2, p1, p2, k3) order that distortPixel reads; k3 is zero.
const double kLens[5] = {-0.25, 0.05, 0.001, -0.002, 0.0};

// The corrected image at ideal pixel (u, v) holds the raw sample where the lens put that point.
TEST(LensCorrection, DepthSamplesComeFromWhereTheLensMovedThem) {
    auto lib = makeLibrary();
    ASSERT_EQ(lib->SetIntrinsics(0, kDepthCamera.matrix().data(), 160, 120), 0);
    ASSERT_EQ(lib->SetDistortion(0, kLens, 5), 0);
    lib->SetDepthDistortionCorrection(true);
    // Each raw pixel holds the unique value 1 + x + 160y (1 to 19200, which fits uint16_t), so a
    // corrected pixel's value shows exactly which raw pixel it came from.
    Depth raw = depthImage(160, 120, 0);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            raw.at(x, y) = static_cast<uint16_t>(1 + x + 160 * y);
    Depth out = raw;
    // The copied record still points into raw.pixels, so it is pointed at out's own buffer;
    // otherwise processing would overwrite raw, the reference the checks read.
    out.record.data = out.pixels.data();
    ASSERT_EQ(lib->ProcessDepth(&out.record), 0);
    // The centre and four points out toward the corners; exact equality with the raw pixel at the
    // rounded distorted position means depth is taken from the nearest sample, not blended.
    for (const auto& p : {std::pair<int, int>{79, 59}, {10, 10}, {150, 110}, {40, 100}, {120, 20}}) {
        double ud = 0, vd = 0;
        distortPixel(kDepthCamera, kLens, p.first, p.second, ud, vd);
        EXPECT_EQ(out.at(p.first, p.second),
                  raw.at(static_cast<int>(std::lround(ud)), static_cast<int>(std::lround(vd))))
            << p.first << "," << p.second;
    }
}

// IR is expected to be interpolated: the image is the plane 1000 + 3x + 5y, on which linear
// interpolation between neighbours is exact, so each pixel must match the plane at the unrounded
// distorted position within 1.
TEST(LensCorrection, IrIsInterpolated) {
    auto lib = makeLibrary();
    ASSERT_EQ(lib->SetIntrinsics(0, kDepthCamera.matrix().data(), 160, 120), 0);
    ASSERT_EQ(lib->SetDistortion(0, kLens, 5), 0);
    lib->SetIrDistortionCorrection(true);
    Depth ir = depthImage(160, 120, 0);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            ir.at(x, y) = static_cast<uint16_t>(1000 + 3 * x + 5 * y);
    ASSERT_EQ(lib->ProcessIr(&ir.record), 0);
    for (const auto& p : {std::pair<int, int>{79, 59}, {20, 15}, {140, 100}}) {
        double ud = 0, vd = 0;
        distortPixel(kDepthCamera, kLens, p.first, p.second, ud, vd);
        EXPECT_NEAR(ir.at(p.first, p.second), 1000 + 3 * ud + 5 * vd, 1.0);
    }
}

// With intrinsics but no coefficients for camera 1, colour correction must leave every byte as it
// was. Once coefficients are set, channel 0 holds x / 2 (so 0 to 319 fits a byte) and channel 1
// holds y, and pixel (300,20) must read its distorted position back.
TEST(LensCorrection, ColourWithoutCoefficientsIsUnchanged) {
    auto lib = makeLibrary();
    const Pinhole colourCamera{300, 300, 159.5, 89.5, 320, 180};
    ASSERT_EQ(lib->SetIntrinsics(1, colourCamera.matrix().data(), 320, 180), 0);
    lib->SetColourDistortionCorrection(true);
    Colour c = colourImage(320, 180);
    for (std::size_t i = 0; i < c.pixels.size(); ++i)
        c.pixels[i] = static_cast<uint8_t>(i * 7);
    const auto before = c.pixels;
    ASSERT_EQ(lib->ProcessColour(&c.record), 0);
    EXPECT_EQ(c.pixels, before);

    ASSERT_EQ(lib->SetDistortion(1, kLens, 5), 0);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            c.at(x, y, 0) = static_cast<uint8_t>(x / 2), c.at(x, y, 1) = static_cast<uint8_t>(y);
    ASSERT_EQ(lib->ProcessColour(&c.record), 0);
    double ud = 0, vd = 0;
    distortPixel(colourCamera, kLens, 300, 20, ud, vd);
    EXPECT_NEAR(c.at(300, 20, 0), ud / 2, 1.0);
    EXPECT_NEAR(c.at(300, 20, 1), vd, 1.0);
}

// Every pixel is (100, 120, 140); after balancing, all three channels are expected at 120, the
// mean of the three values.
TEST(ColourCorrection, GreyWorldBalancesATint) {
    auto lib = makeLibrary();
    lib->SetColourCorrection(true);
    Colour c = colourImage(8, 8);
    for (int i = 0; i < 64; ++i)
        c.pixels[i * 3] = 100, c.pixels[i * 3 + 1] = 120, c.pixels[i * 3 + 2] = 140;
    ASSERT_EQ(lib->ProcessColour(&c.record), 0);
    EXPECT_EQ(c.pixels[0], 120);
    EXPECT_EQ(c.pixels[1], 120);
    EXPECT_EQ(c.pixels[2], 120);
}

// Each call must return -1: a colour record given to depth or IR processing, a depth record given
// to colour, width 0, null data, and a null record.
TEST(Processing, RefusesWrongKindsAndSizes) {
    auto lib = makeLibrary();
    Colour c = colourImage(4, 4);
    Depth d = depthImage(4, 4, 1);
    EXPECT_EQ(lib->ProcessDepth(&c.record), -1);
    EXPECT_EQ(lib->ProcessColour(&d.record), -1);
    EXPECT_EQ(lib->ProcessIr(&c.record), -1);
    VadImage empty{d.pixels.data(), kVadGray16, 0, 4};
    EXPECT_EQ(lib->ProcessDepth(&empty), -1);
    VadImage noData{nullptr, kVadGray16, 4, 4};
    EXPECT_EQ(lib->ProcessDepth(&noData), -1);
    EXPECT_EQ(lib->ProcessDepth(nullptr), -1);
}

}  // namespace

// Found by fuzzing the camera's calibration: a denormal focal length or a principal point far off
// the image passed as positive and finite, and turned every ray infinite. Such a matrix is refused
// and the last good one keeps working.
TEST(RealDepth, ImplausibleIntrinsicsAreRefusedAndTheLastGoodOnesStay) {
    // The corner value of the good matrix, about 1791, so each case can show that it is still in
    // use after the bad one is refused.
    const double x = (0 - 79.5) / 200, y = (0 - 59.5) / 200;
    const double corner = 2000 / std::sqrt(1 + x * x + y * y);
    struct Case {
        const char* what;
        double fx, fy, cx, cy;
    };
    // Each case breaks one value: denormal focal lengths, a focal length below 1 or of 2e8, and
    // principal points far off the image or at -161, one past the -160 accepted at the end.
    const Case cases[] = {
        {"denormal fx", 4.9e-324, 200, 79.5, 59.5},
        {"denormal fy", 200, 1e-310, 79.5, 59.5},
        {"focal length below a pixel", 0.5, 200, 79.5, 59.5},
        {"focal length of a million images", 200, 2e8, 79.5, 59.5},
        {"centre far right", 200, 200, 1e6, 59.5},
        {"centre far above", 200, 200, 79.5, -1e9},
        {"centre just beyond one side", 200, 200, -161, 59.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh library with the good matrix set first, so a refused SetIntrinsics can be seen
        // to leave it in place.
        auto lib = makeLibrary();
        ASSERT_EQ(lib->SetIntrinsics(0, kDepthCamera.matrix().data(), 160, 120), 0);
        lib->SetRealDepthCorrection(true);
        const Pinhole bad{c.fx, c.fy, c.cx, c.cy, 160, 120};
        EXPECT_EQ(lib->SetIntrinsics(0, bad.matrix().data(), 160, 120), -1);
        Depth d = depthImage(160, 120, 2000);
        ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
        EXPECT_NEAR(d.at(0, 0), corner, 1.0);
        EXPECT_NEAR(d.at(79, 59), 2000, 1.0);
    }
    // Edges of what a lens can have are still taken.
    auto lib = makeLibrary();
    // Extremes that must still be accepted: a focal length of 1, and a principal point of (-160,
    // 280), outside the 160 x 120 image.
    for (const Pinhole& fine : {Pinhole{1, 1, 80, 60, 160, 120}, Pinhole{500, 500, -160, 280, 160, 120}})
        EXPECT_EQ(lib->SetIntrinsics(0, fine.matrix().data(), 160, 120), 0);
}

// A lens model whose rays cannot be computed keeps the measured depth instead of a garbage value.
TEST(RealDepth, RaysTheLensCannotGiveKeepTheMeasuredDepth) {
    auto lib = makeLibrary();
    ASSERT_EQ(lib->SetIntrinsics(0, kDepthCamera.matrix().data(), 160, 120), 0);
    // Finite coefficients whose rays come out NaN: a huge divisor term, a huge tangential term.
    for (const auto& wild : {std::array<double, 8>{0, 0, 0, 0, 0, 1e300, 0, 0},
                             std::array<double, 8>{0, 0, 1e200, 0, 0, 0, 0, 0}}) {
        ASSERT_EQ(lib->SetDistortion(0, wild.data(), 8), 0);
        lib->SetRealDepthCorrection(true);
        lib->SetDepthDistortionCorrection(true);
        Depth d = depthImage(160, 120, 2000);
        ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
        // A valid sample is 0 or lies from 1000 to 2000, since correcting 2000 along a ray divides
        // by a length of at least 1; every other value is counted.
        int garbage = 0;
        for (uint16_t v : d.pixels)
            garbage += v != 0 && (v < 1000 || v > 2000);
        EXPECT_EQ(garbage, 0);
    }
}
