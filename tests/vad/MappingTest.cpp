/*
 * Checks mapping between the depth and colour cameras against a pinhole model computed inside the
 * test. The fixture gives both cameras intrinsics, an identity rotation and a 25 mm baseline along
 * x, and turns on real-depth and distortion correction. The tests cover colour sampled into the
 * depth frame, depth and IR carried into the colour frame, occlusion by nearer samples, IR mapping
 * with and without depth, radial samples, and the cases that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VadTestSupport.h"

using namespace vadtest;

namespace {

// The depth camera is 640x480 with fx 500, and the colour camera is 640x360 with fx 600.
const Pinhole kDepthCamera{500, 500, 319.5, 239.5, 640, 480};
const Pinhole kColourCamera{600, 600, 320, 180, 640, 360};
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kBaseline[3] = {25, 0, 0};  // millimetres

// Depth samples are distances along the optical axis (real-depth correction on), and the
// images are already corrected for their lenses, so the pinhole model holds exactly.
class MappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(lib_->SetIntrinsics(0, kDepthCamera.matrix().data(), 640, 480), 0);
        ASSERT_EQ(lib_->SetIntrinsics(1, kColourCamera.matrix().data(), 640, 360), 0);
        ASSERT_EQ(lib_->SetExtrinsics(kIdentity, kBaseline), 0);
        lib_->SetRealDepthCorrection(true);
        lib_->SetDepthDistortionCorrection(true);
        lib_->SetColourDistortionCorrection(true);
    }

    // Colour pixel that sees the point of depth pixel (u, v) at depth z.
    static void project(double u, double v, double z, double& uc, double& vc) {
        // Back-projects the depth pixel to a point at depth z and shifts it by the baseline, then
        // projects it into the colour camera. For (320, 240) at 1000 mm, x is 1 + 25 = 26 mm and y
        // is 1 mm, so uc = 335.6 and vc = 180.6, which round to 336 and 181.
        const double x = (u - kDepthCamera.cx) / kDepthCamera.fx * z + kBaseline[0];
        const double y = (v - kDepthCamera.cy) / kDepthCamera.fy * z;
        uc = kColourCamera.fx * x / z + kColourCamera.cx;
        vc = kColourCamera.fy * y / z + kColourCamera.cy;
    }

    std::unique_ptr<APIVadAdiRuvuvoz> lib_ = makeLibrary();
};

TEST_F(MappingTest, DepthToColourSamplesWhereThePinholeModelPoints) {
    Depth depth = depthImage(640, 480, 1000);
    depth.at(5, 5) = 0;
    Colour colour = colourImage(640, 360);
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Each colour pixel encodes its own coordinates: the low bytes of x and y in channels
            // 0 and 1, and their high bits in the low and high nibbles of channel 2. This lets the
            // mapped pixel show which colour pixel was sampled.
            colour.at(x, y, 0) = static_cast<uint8_t>(x & 0xFF);
            colour.at(x, y, 1) = static_cast<uint8_t>(y & 0xFF);
            colour.at(x, y, 2) = static_cast<uint8_t>((x >> 8) | ((y >> 8) << 4));
        }
    }
    Colour mapped = colourImage(640, 480);
    ASSERT_EQ(lib_->MapDepthToColour(&depth.record, &colour.record, &mapped.record), 0);
    EXPECT_EQ(mapped.record.width, 640);
    EXPECT_EQ(mapped.record.height, 480);
    EXPECT_EQ(mapped.record.kind, kVadColour24);
    for (const auto& p : {std::pair<int, int>{320, 240}, {100, 200}, {450, 380}, {40, 150}, {500, 120}}) {
        double uc = 0, vc = 0;
        project(p.first, p.second, 1000, uc, vc);
        const int gotX = mapped.at(p.first, p.second, 0) | ((mapped.at(p.first, p.second, 2) & 0x0F) << 8);
        const int gotY = mapped.at(p.first, p.second, 1) | ((mapped.at(p.first, p.second, 2) >> 4) << 8);
        EXPECT_EQ(gotX, std::lround(uc)) << p.first << "," << p.second;
        EXPECT_EQ(gotY, std::lround(vc)) << p.first << "," << p.second;
    }
    // A zero depth sample has no point to project, so its mapped pixel stays black.
    EXPECT_EQ(mapped.at(5, 5, 0) + mapped.at(5, 5, 1) + mapped.at(5, 5, 2), 0);
    // Outside the colour camera's view (v = 5 lands above its image).
    EXPECT_EQ(mapped.at(320, 5, 0) + mapped.at(320, 5, 1) + mapped.at(320, 5, 2), 0);
}

TEST_F(MappingTest, ColourToDepthCoversAPlaneWithItsDistance) {
    Depth depth = depthImage(640, 480, 1000);
    Colour colour = colourImage(640, 360);
    // The output starts as 1x1 with 640 * 360 samples of 7, so any colour pixel the mapping missed
    // would keep 7 and be counted as wrong.
    Depth mapped = depthImage(1, 1, 7, 640 * 360);
    ASSERT_EQ(lib_->MapColourToDepth(&colour.record, &depth.record, &mapped.record), 0);
    EXPECT_EQ(mapped.record.width, 640);
    EXPECT_EQ(mapped.record.height, 360);
    EXPECT_EQ(mapped.record.kind, kVadGray16);
    int wrong = 0;
    for (int i = 0; i < 640 * 360; ++i)
        wrong += mapped.pixels[i] != 1000;
    EXPECT_EQ(wrong, 0);
}

TEST_F(MappingTest, ColourToDepthAndIrCarryTheSourcePixel) {
    // IR carries the column of each depth pixel; every colour pixel must show the column that
    // the pinhole model sends there, within one depth pixel.
    Depth depth = depthImage(640, 480, 1000);
    // IR holds column + 1, so a mapped 0 means no IR sample arrived.
    Depth ir = depthImage(640, 480, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ir.at(x, y) = static_cast<uint16_t>(x + 1);
    Colour colour = colourImage(640, 360);
    Depth mappedDepth = depthImage(640, 360, 0);
    Depth mappedIr = depthImage(640, 360, 0);
    ASSERT_EQ(lib_->MapColourToDepthAndIr(&colour.record, &depth.record, &ir.record, &mappedDepth.record,
                                          &mappedIr.record),
              0);
    for (const auto& p : {std::pair<int, int>{0, 0}, {320, 180}, {639, 359}, {100, 300}, {555, 20}}) {
        const double x = (p.first - kColourCamera.cx) / kColourCamera.fx * 1000 - kBaseline[0];
        // For colour pixel (320, 180), x is 0 - 25 = -25 mm, so the expected value is -12.5 +
        // 319.5 + 1 = 308.
        const double expected = kDepthCamera.fx * x / 1000 + kDepthCamera.cx + 1;
        EXPECT_NEAR(mappedIr.at(p.first, p.second), expected, 1.0) << p.first << "," << p.second;
        EXPECT_EQ(mappedDepth.at(p.first, p.second), 1000);
    }
}

TEST_F(MappingTest, NearerSampleHidesTheWallBehindIt) {
    // Same lens on both cameras, 50 mm apart: the wall at 2000 mm shifts by 12.5 pixels, the box
    // at 1000 mm (depth columns 300-339) by 25 pixels and hides the wall's columns 340-352.
    const double baseline[3] = {50, 0, 0};
    // Both cameras now share the depth intrinsics, so the only difference between them is the
    // baseline.
    ASSERT_EQ(lib_->SetIntrinsics(1, kDepthCamera.matrix().data(), 640, 480), 0);
    ASSERT_EQ(lib_->SetExtrinsics(kIdentity, baseline), 0);
    Depth depth = depthImage(640, 480, 2000);
    for (int y = 0; y < 480; ++y)
        for (int x = 300; x < 340; ++x)
            depth.at(x, y) = 1000;
    Colour colour = colourImage(640, 480);
    Depth mapped = depthImage(640, 480, 0);
    ASSERT_EQ(lib_->MapColourToDepth(&colour.record, &depth.record, &mapped.record), 0);
    for (int x = 325; x < 365; ++x)
        EXPECT_EQ(mapped.at(x, 240), 1000) << x;
    // Colour column 300 comes from wall column 287.5, and column 370 from wall column 357.5;
    // neither lies behind the box.
    EXPECT_EQ(mapped.at(300, 240), 2000);
    EXPECT_EQ(mapped.at(370, 240), 2000);
    // Column 318 would need wall column 305.5, which the box covers, or box column 293, which is
    // wall, so no sample lands there.
    EXPECT_EQ(mapped.at(318, 240), 0);  // seen by the colour camera only
}

TEST_F(MappingTest, IrWithoutDepthUsesAPlaneAndWithDepthFollowsIt) {
    const double none[3] = {0, 0, 0};
    ASSERT_EQ(lib_->SetIntrinsics(1, kDepthCamera.matrix().data(), 640, 480), 0);
    ASSERT_EQ(lib_->SetExtrinsics(kIdentity, none), 0);
    Depth ir = depthImage(640, 480, 0);
    // Values cycle from 1 to 4000, so every IR sample is nonzero and differs from its neighbours.
    for (std::size_t i = 0; i < ir.pixels.size(); ++i)
        ir.pixels[i] = static_cast<uint16_t>(1 + i % 4000);
    Colour colour = colourImage(640, 480);
    Depth mapped = depthImage(640, 480, 0);
    ASSERT_EQ(lib_->MapColourToIr(&colour.record, &ir.record, &mapped.record), 0);
    // The same intrinsics with no baseline map every pixel to itself.
    EXPECT_EQ(mapped.pixels, ir.pixels);  // same camera, no baseline: the identity

    ASSERT_EQ(lib_->SetExtrinsics(kIdentity, kBaseline), 0);
    Depth depth = depthImage(640, 480, 2500);
    ASSERT_EQ(lib_->MapColourToIrWithDepth(&colour.record, &depth.record, &ir.record, &mapped.record), 0);
    // 25 mm at 2500 mm with fx 500 is a shift of 5 pixels.
    EXPECT_EQ(mapped.at(300, 200), ir.at(295, 200));
}

// With real-depth correction off, each sample is the distance along the pixel's ray. Here x =
// 0.361 and y = 0.121 give a sample of 1000 * 1.07, about 1070, which puts the point at z = 1000.
// The projection then lands at (551.6, 252.6), so the test reads pixel (552, 253) and expects 1000
// within 1.
TEST_F(MappingTest, RadialSamplesAreTurnedIntoPointsAlongTheirRays) {
    lib_->SetRealDepthCorrection(false);
    const double x = (500 - kDepthCamera.cx) / kDepthCamera.fx, y = (300 - kDepthCamera.cy) / kDepthCamera.fy;
    Depth depth = depthImage(640, 480, 0);
    depth.at(500, 300) = static_cast<uint16_t>(std::lround(1000 * std::sqrt(1 + x * x + y * y)));
    Colour colour = colourImage(640, 360);
    Depth mapped = depthImage(640, 360, 0);
    ASSERT_EQ(lib_->MapColourToDepth(&colour.record, &depth.record, &mapped.record), 0);
    double uc = 0, vc = 0;
    project(500, 300, 1000, uc, vc);
    EXPECT_NEAR(mapped.at(static_cast<int>(std::lround(uc)), static_cast<int>(std::lround(vc))), 1000, 1);
}

// Mapping is refused with no intrinsics or with only the depth camera, and succeeds once both are
// set. It is also refused for IR smaller than the depth image, for a colour image passed where
// depth is expected, and for a null output.
TEST(Mapping, NeedsBothCamerasAndMatchingImages) {
    auto lib = makeLibrary();
    Depth depth = depthImage(64, 48, 1000);
    Colour colour = colourImage(64, 36);
    Depth mapped = depthImage(64, 48, 0);
    EXPECT_EQ(lib->MapColourToDepth(&colour.record, &depth.record, &mapped.record), -1);
    ASSERT_EQ(lib->SetIntrinsics(0, Pinhole{50, 50, 32, 24, 64, 48}.matrix().data(), 64, 48), 0);
    EXPECT_EQ(lib->MapColourToDepth(&colour.record, &depth.record, &mapped.record), -1);
    ASSERT_EQ(lib->SetIntrinsics(1, Pinhole{60, 60, 32, 18, 64, 36}.matrix().data(), 64, 36), 0);
    EXPECT_EQ(lib->MapColourToDepth(&colour.record, &depth.record, &mapped.record), 0);
    Depth smallIr = depthImage(32, 24, 1);
    EXPECT_EQ(lib->MapColourToDepthAndIr(&colour.record, &depth.record, &smallIr.record, &mapped.record,
                                         &mapped.record),
              -1);
    EXPECT_EQ(lib->MapDepthToColour(&colour.record, &depth.record, &mapped.record), -1);
    EXPECT_EQ(lib->MapColourToDepth(&colour.record, &depth.record, nullptr), -1);
}

}  // namespace
