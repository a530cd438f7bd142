// The point-cloud builder without OpenGL: sampling, the depth window, the reference plane, the
// vertex formula and the choice of colouring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "PointCloudBuilder.h"

namespace {

// Builds intrinsics with the same inverse focal length on both axes and the principal point at
// (cx, cy); the default invF of 1 leaves pixel offsets scaled only by depth and the 0.01 factor.
CloudIntrinsics principalAt(float cx, float cy, float invF = 1.0f) {
    return {invF, invF, cx, cy};
}

// One reference-depth case: the maximum colour value, the range index and the depth the builder
// must return.
struct RefCase {
    int maxColor, rangeIndex;
    float zRef;
};
class ReferenceDepth : public ::testing::TestWithParam<RefCase> {};
// The reference depth is maxColorValue divided by twice (rangeIndex + 1), in integers, with a
// negative index treated as 0. For example, 1500 at index 1 gives 1500 / 4 = 375, and 1450 at
// index 2 gives 1450 / 6 = 241 with the remainder dropped.
TEST_P(ReferenceDepth, HalfTheMaximumPerRange) {
    CloudSwitches sw;
    sw.maxColorValue = GetParam().maxColor;
    sw.depthRangeIndex = GetParam().rangeIndex;
    EXPECT_EQ(cloudReferenceDepth(sw), GetParam().zRef);
}
INSTANTIATE_TEST_SUITE_P(Cases, ReferenceDepth,
                         ::testing::Values(RefCase{1500, 0, 750}, RefCase{1500, 1, 375},
                                           RefCase{1450, 2, 241},
                                           RefCase{1500, -1, 750},  // no division by zero
                                           RefCase{1500, -7, 750}));

// One single-pixel case: the depth value, the window bounds, whether a point must come out, and
// its expected z.
struct PixelCase {
    const char* name;
    uint16_t depth;
    int slopeMin, slopeMax;
    bool point;
    float z;
};
class DepthWindow : public ::testing::TestWithParam<PixelCase> {};
// With maxColorValue 1500 and range index 0 the plane sits at 750, so z is (750 - depth) * 0.01:
// 850 gives -1 and 650 gives 1. The window is open at both ends, so a depth equal to slopeMin or
// slopeMax is dropped, as is 0. A window whose minimum is not below its maximum lets nothing
// through.
TEST_P(DepthWindow, OnePixelAtThePrincipalPoint) {
    const PixelCase& c = GetParam();
    cv::Mat depth(1, 1, CV_16UC1, cv::Scalar(c.depth));
    CloudSwitches sw;
    sw.slopeMin = c.slopeMin;
    sw.slopeMax = c.slopeMax;
    sw.maxColorValue = 1500;
    std::vector<CloudPoint> pts;
    ASSERT_TRUE(PointCloudBuilder().build(depth, {}, {}, sw, principalAt(0, 0), 1, pts));
    ASSERT_EQ(pts.size(), c.point ? 1u : 0u) << c.name;
    // The pixel lies on the principal point (0, 0), so both offsets, and with them x and y, are
    // zero whatever the depth.
    if (c.point) {
        EXPECT_FLOAT_EQ(pts[0].x, 0.0f);
        EXPECT_FLOAT_EQ(pts[0].y, 0.0f);
        EXPECT_FLOAT_EQ(pts[0].z, c.z) << c.name;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, DepthWindow,
                         ::testing::Values(PixelCase{"onPlane", 750, 250, 1450, true, 0.0f},
                                           PixelCase{"behindPlane", 850, 250, 1450, true, -1.0f},
                                           PixelCase{"nearer", 650, 250, 1450, true, 1.0f},
                                           PixelCase{"zero", 0, 0, 1450, false, 0},
                                           PixelCase{"atMin", 250, 250, 1450, false, 0},
                                           PixelCase{"atMax", 1450, 250, 1450, false, 0},
                                           PixelCase{"collapsedWindow", 800, 900, 900, false, 0},
                                           PixelCase{"reversedWindow", 800, 1450, 250, false, 0}));

// Traced: the one non-zero pixel at column 10, row 20, with cx 5, cy 8, invFx 0.5 and invFy 0.25,
// gives x = 5 * 1000 * 0.5 * 0.01 = 25 and y = -12 * 1000 * 0.25 * 0.01 = -30, since y grows as
// the row falls. It also gives z = (750 - 1000) * 0.01 = -2.5. Every zero pixel is skipped,
// leaving one point.
TEST(PointCloudBuilder, VertexFormula) {
    cv::Mat depth(30, 30, CV_16UC1, cv::Scalar(0));
    depth.at<uint16_t>(20, 10) = 1000;  // row 20, column 10
    CloudSwitches sw;
    sw.maxColorValue = 1500;
    std::vector<CloudPoint> pts;
    ASSERT_TRUE(PointCloudBuilder().build(depth, {}, {}, sw, {0.5f, 0.25f, 5.0f, 8.0f}, 1, pts));
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_FLOAT_EQ(pts[0].x, (10 - 5) * 1000 * 0.5f * 0.01f);
    EXPECT_FLOAT_EQ(pts[0].y, (8 - 20) * 1000 * 0.25f * 0.01f);
    EXPECT_FLOAT_EQ(pts[0].z, (750 - 1000) * 0.01f);
}

// One sampling case: the step, the number of points, and the row and column of the last point
// emitted.
struct StepCase {
    int step;
    size_t points;
    int lastRow, lastCol;
};
class Sampling : public ::testing::TestWithParam<StepCase> {};
// Every pixel is 800, and 800 * 0.125 * 0.01 = 1, so each point's x equals its column and its y
// the negated row. The last point therefore shows where the scan ended, since points come row by
// row.
TEST_P(Sampling, VisitsEveryStepthRowAndColumn) {
    cv::Mat depth(480, 640, CV_16UC1, cv::Scalar(800));
    CloudSwitches sw;
    std::vector<CloudPoint> pts;
    // cx = cy = 0 and 1/f = 100 make x the column and y minus the row for depth 800 ... scaled by 8.
    ASSERT_TRUE(
        PointCloudBuilder().build(depth, {}, {}, sw, principalAt(0, 0, 0.125f), GetParam().step, pts));
    EXPECT_EQ(pts.size(), GetParam().points);
    ASSERT_FALSE(pts.empty());
    EXPECT_FLOAT_EQ(pts.back().x, GetParam().lastCol * 1.0f);
    EXPECT_FLOAT_EQ(pts.back().y, -GetParam().lastRow * 1.0f);
}
// Counts are the sampled rows times the sampled columns. Step 7 visits rows 0 to 476 (69 of them)
// and columns 0 to 637 (92); step 480 visits only row 0 and columns 0 and 480, two points. Zero,
// negative steps and the minimum int fall back to step 2.
INSTANTIATE_TEST_SUITE_P(Cases, Sampling,
                         ::testing::Values(StepCase{2, 240u * 320u, 478, 638},
                                           StepCase{1, 480u * 640u, 479, 639},
                                           StepCase{7, 69u * 92u, 476, 637},
                                           StepCase{0, 240u * 320u, 478, 638},  // below 1: the default 2
                                           StepCase{-4, 240u * 320u, 478, 638},
                                           StepCase{480, 2u, 0, 480},
                                           // From the image's larger side on: one point.
                                           StepCase{640, 1u, 0, 0}, StepCase{641, 1u, 0, 0},
                                           StepCase{std::numeric_limits<int>::max(), 1u, 0, 0},
                                           StepCase{std::numeric_limits<int>::min(), 240u * 320u, 478, 638}));

// One colouring case: the colour switch and data mode, whether the RGB and IR images match the 4 x
// 6 depth size, whether the build must succeed, and the colouring the switches must select.
struct ColourCase {
    const char* name;
    bool rgbSwitch;
    int dataMode;
    bool rgbMatches, irMatches;
    bool built;
    CloudColouring colouring;
};
class Colouring : public ::testing::TestWithParam<ColourCase> {};
// Every depth pixel is 800, so all 24 points are kept and only their colour varies. The output
// starts with three stale points to show that a failed build empties it.
TEST_P(Colouring, ChoiceAndSource) {
    const ColourCase& c = GetParam();
    cv::Mat depth(4, 6, CV_16UC1, cv::Scalar(800));
    // A mismatched image is one row short (RGB) or one row long (IR), so only the image the chosen
    // colouring reads can make the build fail.
    cv::Mat rgb(c.rgbMatches ? 4 : 3, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat ir(c.irMatches ? 4 : 5, 6, CV_16UC1, cv::Scalar(3824));
    CloudSwitches sw;
    sw.rgbColour = c.rgbSwitch;
    sw.dataMode = c.dataMode;
    EXPECT_EQ(cloudColouring(sw), c.colouring) << c.name;
    std::vector<CloudPoint> pts(3);
    EXPECT_EQ(PointCloudBuilder().build(depth, ir, rgb, sw, {}, 1, pts), c.built) << c.name;
    if (!c.built) {
        EXPECT_TRUE(pts.empty()) << c.name;
        return;
    }
    ASSERT_EQ(pts.size(), 24u);
    const CloudPoint& p = pts[0];
    const float k = 1.0f / 255.0f;
    switch (c.colouring) {
        // RGB bytes go to r, g and b in their stored order, unlike the rainbow entries, which are
        // BGR and reversed.
        case CloudColouring::Rgb:
            EXPECT_FLOAT_EQ(p.r, 10 * k);
            EXPECT_FLOAT_EQ(p.g, 20 * k);
            EXPECT_FLOAT_EQ(p.b, 30 * k);
            break;
        case CloudColouring::Ir:
            // IR 3824 is scaled to the 8-bit maximum 255, so each channel is 1.0.
            EXPECT_FLOAT_EQ(p.r, 1.0f);
            EXPECT_FLOAT_EQ(p.g, 1.0f);
            EXPECT_FLOAT_EQ(p.b, 1.0f);
            break;
        case CloudColouring::FalseColour: {
            // The expected colour is computed with the level functions for a 250 to 1450 window;
            // the rainbow entry is BGR, hence the reversed indices.
            const int level = levelOf(800, cloudLevelScale(250, 1450));
            const cv::Vec3b bgr = rainbowBgr()[static_cast<size_t>(level)];
            EXPECT_FLOAT_EQ(p.r, bgr[2] * k);
            EXPECT_FLOAT_EQ(p.g, bgr[1] * k);
            EXPECT_FLOAT_EQ(p.b, bgr[0] * k);
            break;
        }
    }
}
// With the RGB switch off the colouring is false colour in any data mode. With it on, mode 2 gives
// IR and modes 0 and 11 give RGB. A size mismatch fails only for the image in use: rgbOtherSize
// fails even though its IR fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Colouring,
    ::testing::Values(ColourCase{"falseColour", false, 0, false, false, true, CloudColouring::FalseColour},
                      ColourCase{"falseColourMode2", false, 2, false, false, true,
                                 CloudColouring::FalseColour},
                      ColourCase{"rgb", true, 0, true, false, true, CloudColouring::Rgb},
                      ColourCase{"rgbOtherSize", true, 0, false, true, false, CloudColouring::Rgb},
                      ColourCase{"rgbMode11", true, 11, true, false, true, CloudColouring::Rgb},
                      ColourCase{"irInMode2", true, 2, false, true, true, CloudColouring::Ir},
                      ColourCase{"irOtherSize", true, 2, true, false, false, CloudColouring::Ir}),
    [](const auto& info) { return std::string(info.param.name); });

// When slopeMin is not below slopeMax the range is taken as 1, so the scale is 255 per unit and
// the offset -900 * 255 maps depth 900 to level 0.
TEST(PointCloudBuilder, CollapsedWindowColoursWithRangeOne) {
    const LevelScale s = cloudLevelScale(900, 900);
    EXPECT_DOUBLE_EQ(s.scale, 255.0);
    EXPECT_DOUBLE_EQ(s.offset, -900 * 255.0);
}

// One intrinsics case: the camera parameters, whether reading them succeeded, and the inverse
// focal lengths and principal point expected.
struct IntrinsicsCase {
    const char* name;
    MxCameraParameters params;
    bool readOk;
    CloudIntrinsics expected;
};
class Intrinsics : public ::testing::TestWithParam<IntrinsicsCase> {};
// Focal lengths become their reciprocals: 500 gives 0.002 and 250 gives 0.004. A zero first focal
// length gives only invFx 1, with the rest still read. A failed read or a NaN gives the whole
// default {1, 1, 0, 0}.
TEST_P(Intrinsics, DefinedFormulaAlways) {
    const CloudIntrinsics k = cloudIntrinsics(GetParam().params, GetParam().readOk);
    EXPECT_FLOAT_EQ(k.invFx, GetParam().expected.invFx) << GetParam().name;
    EXPECT_FLOAT_EQ(k.invFy, GetParam().expected.invFy) << GetParam().name;
    EXPECT_FLOAT_EQ(k.cx, GetParam().expected.cx) << GetParam().name;
    EXPECT_FLOAT_EQ(k.cy, GetParam().expected.cy) << GetParam().name;
}
const double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Cases, Intrinsics,
    ::testing::Values(IntrinsicsCase{"read", {500, 250, 320, 240, {}}, true, {0.002f, 0.004f, 320, 240}},
                      IntrinsicsCase{"zeroFocal", {0, 250, 320, 240, {}}, true, {1, 0.004f, 320, 240}},
                      IntrinsicsCase{"failedRead", {500, 250, 320, 240, {}}, false, {1, 1, 0, 0}},
                      IntrinsicsCase{"notFinite", {kNaN, 250, 320, 240, {}}, true, {1, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty depth image makes build return false and clear points left in the output from before.
TEST(PointCloudBuilder, NoDepthNoPoints) {
    std::vector<CloudPoint> pts(5);
    EXPECT_FALSE(PointCloudBuilder().build({}, {}, {}, {}, {}, 2, pts));
    EXPECT_TRUE(pts.empty());
}

// The cloud against the plain rule, point for point and byte for byte: false colour through the
// OpenCV chain, IR scaled to 8 bits, colour bytes as they are; vertices from single-precision
// products scaled by 0.01 in double precision. On the benchmark's scene and on random values, every
// colouring, several steps, odd sizes, views into larger images, and several frames through one
// builder.
std::vector<CloudPoint> plainCloud(const cv::Mat& depth, const cv::Mat& ir, const cv::Mat& rgb,
                                   const CloudSwitches& sw, const CloudIntrinsics& k, int step) {
    // Steps below 1 fall back to 2, as the Sampling cases require of the builder.
    if (step < 1) step = 2;
    const double lo = sw.slopeMin, hi = sw.slopeMax;
    // A window whose minimum is not below its maximum gets range 1, so the level scale never
    // divides by zero.
    const double range = lo >= hi ? 1.0 : hi - lo;
    cv::Mat level, falseColour, grey;
    // convertTo saturates, so depths below the window clamp to level 0 and those above to 255
    // before the rainbow map, which yields BGR pixels.
    depth.convertTo(level, CV_8U, 255.0 / range, -lo * 255.0 / range);
    cv::applyColorMap(level, falseColour, cv::COLORMAP_RAINBOW);
    // IR is scaled to 8 bits only when present; the false-colour and RGB paths never read it.
    if (!ir.empty()) ir.convertTo(grey, CV_8U, 0.06668410041841004);
    // The division is done in integers before the float cast: 1450 with range index 1 gives 1450 /
    // 4 = 362.
    const float zRef = static_cast<float>(sw.maxColorValue / ((std::max(sw.depthRangeIndex, 0) + 1) * 2));
    const float scale = 1.0f / 255.0f;
    std::vector<CloudPoint> out;
    for (int row = 0; row < depth.rows; row += step)
        for (int col = 0; col < depth.cols; col += step) {
            const int d = depth.at<uint16_t>(row, col);
            // Zero depth and anything not strictly inside the window make no point and leave no
            // gap in the output order.
            if (d == 0 || !(sw.slopeMin < d && d < sw.slopeMax)) continue;
            CloudPoint p;
            if (!sw.rgbColour) {
                const cv::Vec3b c = falseColour.at<cv::Vec3b>(row, col);
                p.r = c[2] * scale;
                p.g = c[1] * scale;
                p.b = c[0] * scale;
            } else if (sw.dataMode == 2) {
                p.r = p.g = p.b = grey.at<uint8_t>(row, col) * scale;
            } else {
                const cv::Vec3b c = rgb.at<cv::Vec3b>(row, col);
                p.r = c[0] * scale;
                p.g = c[1] * scale;
                p.b = c[2] * scale;
            }
            // The vertex is formed in single precision and only the final 0.01 scaling in double,
            // the rounding the builder's points must match byte for byte.
            const float fd = static_cast<float>(d);
            const float x = (static_cast<float>(col) - k.cx) * fd * k.invFx;
            const float y = (k.cy - static_cast<float>(row)) * fd * k.invFy;
            const float z = zRef - fd;
            p.x = static_cast<float>(static_cast<double>(x) * 0.01);
            p.y = static_cast<float>(static_cast<double>(y) * 0.01);
            p.z = static_cast<float>(static_cast<double>(z) * 0.01);
            out.push_back(p);
        }
    return out;
}

// The three input images of one frame, either owned copies or views into larger images.
struct CloudInput {
    cv::Mat depth, ir, rgb;
};

// The benchmark's tilted plane (300 to 1500 mm, a band of holes), or random values, of which half
// lie near the window. With view set, the images are views into larger ones.
CloudInput cloudInput(int rows, int cols, bool random, bool view, unsigned seed) {
    // Images are 2 rows and 3 columns larger than asked, so a view can be cut from their interior
    // with a row stride wider than its width.
    cv::Mat depth(rows + 2, cols + 3, CV_16UC1), ir(rows + 2, cols + 3, CV_16UC1), rgb(rows + 2, cols + 3, CV_8UC3);
    // A fixed seed makes each frame reproducible; PlainRule passes a different seed for each
    // frame.
    cv::RNG rng(seed);
    for (int r = 0; r < depth.rows; ++r)
        for (int c = 0; c < depth.cols; ++c) {
            if (random) {
                // A fair coin picks between depths up to 1999 and the full 16-bit range, so about
                // half the pixels lie near the window and most of the rest far outside it.
                depth.at<uint16_t>(r, c) = rng.uniform(0, 2) ? static_cast<uint16_t>(rng.uniform(0, 2000))
                                                              : static_cast<uint16_t>(rng.uniform(0, 65536));
                ir.at<uint16_t>(r, c) = static_cast<uint16_t>(rng.uniform(0, 5000));
                rgb.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uint8_t>(rng.uniform(0, 256)),
                                                    static_cast<uint8_t>(rng.uniform(0, 256)),
                                                    static_cast<uint8_t>(rng.uniform(0, 256)));
            } else {
                // The scene rises by 2 per column and falls by 1 per 4 rows, plus a 0 to 16
                // texture, with rows 200 to 209 zeroed as holes; row 0, column 0 is 300.
                const int texture = (r * 7 + c * 13) % 17;
                depth.at<uint16_t>(r, c) =
                    r >= 200 && r < 210 ? 0 : static_cast<uint16_t>(300 + c * 2 - r / 4 + texture);
                ir.at<uint16_t>(r, c) = static_cast<uint16_t>((r * 11 + c * 5) % 4000);
                // RGB carries the column and the row as bytes, wrapping past 255, plus a fixed 77.
                rgb.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uint8_t>(c), static_cast<uint8_t>(r), 77);
            }
        }
    // With view set, the region starts at column 1, row 2 and shares memory with the larger image.
    // Otherwise the top-left region is cloned into continuous images.
    const cv::Rect inner = view ? cv::Rect(1, 2, cols, rows) : cv::Rect(0, 0, cols, rows);
    if (view) return {depth(inner), ir(inner), rgb(inner)};
    return {depth(inner).clone(), ir(inner).clone(), rgb(inner).clone()};
}

// One golden case: image size, scene or random input, whether the images are views, the colour
// switch, the data mode and the depth window.
struct GoldenCase {
    const char* name;
    int rows, cols;
    bool random, view;
    bool rgbSwitch;
    int dataMode;
    int slopeMin, slopeMax;
};
class PlainRule : public ::testing::TestWithParam<GoldenCase> {};
// One builder and one output vector serve all six frames (two intrinsics times three steps), so
// state carried between frames would show up. Each frame gets a fresh seed. With maxColorValue
// 1450 and range index 1, the plane is at 362.
TEST_P(PlainRule, SameBytesAsThePlainRule) {
    const GoldenCase& c = GetParam();
    CloudSwitches sw;
    sw.rgbColour = c.rgbSwitch;
    sw.dataMode = c.dataMode;
    sw.slopeMin = c.slopeMin;
    sw.slopeMax = c.slopeMax;
    sw.maxColorValue = 1450;
    sw.depthRangeIndex = 1;
    // The second intrinsics have a negative cy, above the first row.
    const CloudIntrinsics intrinsics[] = {{1.0f / 570.3f, 1.0f / 571.9f, 319.37f, 241.61f},
                                          {0.0137f, 0.0091f, 13.3f, -7.7f}};
    PointCloudBuilder builder;
    std::vector<CloudPoint> pts;
    unsigned seed = 5;
    for (const CloudIntrinsics& k : intrinsics)
        for (int step : {1, 2, 3}) {
            const CloudInput in = cloudInput(c.rows, c.cols, c.random, c.view, ++seed);
            const std::vector<CloudPoint> want = plainCloud(in.depth, in.ir, in.rgb, sw, k, step);
            ASSERT_TRUE(builder.build(in.depth, in.ir, in.rgb, sw, k, step, pts)) << c.name;
            ASSERT_EQ(pts.size(), want.size()) << c.name << " step " << step;
            size_t differences = 0;
            // memcmp compares whole points, so even a one-bit float difference counts. Only the
            // first three mismatches are reported, while the count covers all of them.
            for (size_t i = 0; i < want.size(); ++i)
                if (std::memcmp(&pts[i], &want[i], sizeof(CloudPoint)) != 0 && differences++ < 3)
                    ADD_FAILURE() << c.name << " step " << step << " point " << i << ": (" << pts[i].x << ", "
                                  << pts[i].y << ", " << pts[i].z << ") vs (" << want[i].x << ", " << want[i].y
                                  << ", " << want[i].z << ")";
            EXPECT_EQ(differences, 0u) << c.name << " step " << step;
        }
}
// Cases cover every colouring on the scene, random values on odd sizes and on views, a collapsed
// window, and the full 16-bit window.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainRule,
    ::testing::Values(GoldenCase{"sceneFalseColour", 480, 640, false, false, false, 0, 250, 1450},
                      GoldenCase{"sceneRgb", 480, 640, false, false, true, 0, 250, 1450},
                      GoldenCase{"sceneIr", 480, 640, false, false, true, 2, 250, 1450},
                      GoldenCase{"randomFalseColour", 97, 131, true, false, false, 0, 250, 1450},
                      GoldenCase{"randomRgbView", 61, 77, true, true, true, 0, 100, 1900},
                      GoldenCase{"randomIrView", 61, 77, true, true, true, 2, 0, 65535},
                      GoldenCase{"randomCollapsedWindow", 33, 45, true, false, false, 0, 900, 900},
                      GoldenCase{"randomWideWindow", 33, 45, true, false, false, 0, 0, 65535}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
