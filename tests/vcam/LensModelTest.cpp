// The virtual camera's lenses: the calibration its group 16 answers, and the depth it renders
// through them (path lengths along each pixel's ray).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/CameraModel.h"
#include "morvex_api.h"
#include "stream/Scene.h"
#include "stream/SensorLens.h"

namespace {

// The five f64 of a group 16 answer (bytes 1-40), read as the host reads them.
std::vector<double> readCalibrationPart(vcam::CameraModel& camera, uint8_t sub) {
    vcam::CommandBlock announce{};
    announce[1] = sub;
    EXPECT_TRUE(camera.Write(3, announce));
    vcam::CommandBlock reply{};
    EXPECT_TRUE(camera.Read(16, reply));
    EXPECT_EQ(reply[0], sub);
    std::vector<double> values(5);
    for (int i = 0; i < 5; ++i) {
        uint64_t bits = 0;
        for (int b = 7; b >= 0; --b)
            bits = bits << 8 | reply[1 + 8 * i + b];
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    return values;
}

struct PartCase {
    uint8_t sub;
    std::vector<double> values;
};

TEST(LensModel, CalibrationPartsCarryTheLensesTheSceneIsRenderedThrough) {
    const PartCase cases[] = {
        {0, {520, 0, 320, 0, 0}},       // depth intrinsics, elements 0-3
        {1, {520, 240, 0, 0, 1}},       // elements 4-8
        {2, {0, 0, 0, 0, 0}},           // depth distortion
        {3, {0, 0, 0, 0, 0}},           //
        {4, {1560, 0, 960, 0, 0}},      // colour intrinsics at 1920 x 1080
        {5, {1560, 540, 0, 0, 1}},      //
        {6, {0, 0, 0, 0, 0}},           // colour distortion
        {7, {0, 0, 0, 0, 0}},           //
        {8, {1, 0, 0, 0, 0}},           // rotation: identity
        {9, {1, 0, 0, 0, 1}},           //
        {10, {0, 0, 0, 0, 0}},          // transfer
        {11, {0, 0, 0, 0, 0}},          // essential
        {13, {0, 0, 0, 0, 0}},          // fundamental
    };
    for (int32_t type : {VEXA_N, VEXA_K, VEXA_P}) {
        vcam::CameraModel camera(type);
        for (const PartCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " part " << int{c.sub});
            EXPECT_EQ(readCalibrationPart(camera, c.sub), c.values);
        }
    }
    // The lenses the scene is rendered through are the ones stored.
    const vcam::Pinhole depth = vcam::depthLens();
    const vcam::Pinhole colour = vcam::colourLens();
    EXPECT_EQ(depth.fx, 520.0f);
    EXPECT_EQ(depth.cx, 320.0f);
    EXPECT_EQ(depth.cy, 240.0f);
    EXPECT_EQ(colour.fx, 1560.0f);
}

// Colour images are the sensor's picture scaled to their height and cut to their width.
struct ColourCase {
    int width, height;
    float fx, cx, cy;
};
TEST(LensModel, ColourPinholeOfEachImageSize) {
    const ColourCase cases[] = {{1920, 1080, 1560, 960, 540},
                                {1280, 720, 1040, 640, 360},
                                {640, 360, 520, 320, 180},
                                {640, 480, 1560.0f * 4 / 9, 320, 240}};
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const vcam::Pinhole p = vcam::colourPinholeFor(c.width, c.height);
        EXPECT_NEAR(p.fx, c.fx, 1e-3);
        EXPECT_NEAR(p.fy, c.fx, 1e-3);
        EXPECT_NEAR(p.cx, c.cx, 1e-3);
        EXPECT_NEAR(p.cy, c.cy, 1e-3);
    }
}

class RenderedDepth : public ::testing::TestWithParam<int> {};

// Every pixel holds the length of its ray to what it sees: the axial depth grown by the ray's slant.
TEST_P(RenderedDepth, IsThePathLengthAlongEachRay) {
    const int height = GetParam();
    const vcam::Scene scene;
    const vcam::Pinhole p = vcam::Scene::pinholeFor(height);
    std::vector<float> path;
    std::vector<uint16_t> amplitude;
    scene.render(640, height, path, amplitude);
    ASSERT_EQ(path.size(), std::size_t(640) * height);
    for (int v = 0; v < height; v += 7) {
        for (int u = 0; u < 640; u += 9) {
            const float axial = scene.depthAt(float(u), float(v), p);
            const float x = (u - p.cx) / p.fx, y = (v - p.cy) / p.fy;
            ASSERT_NEAR(path[std::size_t(v) * 640 + u], axial * std::sqrt(1 + x * x + y * y), 1e-3f * axial)
                << u << "," << v;
        }
    }
    // The optical axis: path and depth agree. The top-left corner sees the wall along a slanted ray.
    const int cv = height / 2;
    EXPECT_FLOAT_EQ(path[std::size_t(cv) * 640 + 320], scene.depthAt(320, float(cv), p));
    EXPECT_EQ(scene.depthAt(0, 0, p), scene.wallDistance);
    const float x = -320.0f / 520.0f, y = -cv / 520.0f;
    EXPECT_NEAR(path[0], scene.wallDistance * std::sqrt(1 + x * x + y * y), 0.01f);
    EXPECT_GT(path[0], scene.wallDistance * 1.15f);
}
INSTANTIATE_TEST_SUITE_P(Heights, RenderedDepth, ::testing::Values(480, 360));

// The 360-row modes read the central band of the sensor: the same rays as rows 60-419.
TEST(LensModel, TheNarrowImageIsTheSensorsCentralBand) {
    const vcam::Scene scene;
    std::vector<float> full, band;
    std::vector<uint16_t> a, b;
    scene.render(640, 480, full, a);
    scene.render(640, 360, band, b);
    for (int r = 0; r < 360; ++r)
        for (int c = 0; c < 640; ++c)
            ASSERT_FLOAT_EQ(band[std::size_t(r) * 640 + c], full[std::size_t(r + 60) * 640 + c]) << r << "," << c;
}

}  // namespace
