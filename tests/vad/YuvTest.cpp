/*
 * Checks ConvertYuvToColour on 4 x 2 YUV 4:2:0 images built from known RGB colours. encode turns
 * each colour into studio-swing bytes, and the test lays out a luma plane and the chroma samples
 * in the order of the decoded format. After the in-place conversion, each pixel must come back as
 * its colour, in RGB or BGR order, within 3. Unknown formats, an odd width and a null record must
 * be refused with -1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VadTestSupport.h"

using namespace vadtest;

namespace {

struct Rgb {
    int r, g, b;
};

// Studio-swing BT.601 encoding.
void encode(const Rgb& c, uint8_t& y, uint8_t& u, uint8_t& v) {
    // Luma spans 16 to 235 and chroma is centred on 128; e.g. white gives 16 + 219 = 235, and its
    // U weights sum to 0, giving 128.
    const double yy = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0;
    const double uu = 128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255.0;
    const double vv = 128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255.0;
    y = static_cast<uint8_t>(std::lround(yy));
    u = static_cast<uint8_t>(std::lround(uu));
    v = static_cast<uint8_t>(std::lround(vv));
}

struct YuvCase {
    const char* name;
    int32_t decodedFormat;  // 6 planar, 5 NV12
    int32_t colourFormat;   // 3 RGB, 4 BGR
};

class YuvTest : public ::testing::TestWithParam<YuvCase> {};

// A 4x2 image of two 2x2 blocks with one known colour each.
TEST_P(YuvTest, KnownColoursComeBack) {
    const YuvCase& c = GetParam();
    auto lib = makeLibrary();
    const Rgb colours[][2] = {
        {{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}, {{128, 128, 128}, {255, 200, 0}}};
    for (const auto& pair : colours) {
        Colour img = colourImage(4, 2);
        uint8_t* p = img.pixels.data();
        uint8_t y[2], u[2], v[2];
        for (int b = 0; b < 2; ++b)
            encode(pair[b], y[b], u[b], v[b]);
        // Bytes 0 to 7 are the luma plane, one row of 4 per image row, with x / 2 picking the
        // block's colour; bytes 8 to 11 hold one U and one V per 2 x 2 block.
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 4; ++x)
                p[row * 4 + x] = y[x / 2];
        // Format 6 stores both U samples and then both V samples; NV12 interleaves them as U, V
        // pairs.
        if (c.decodedFormat == 6) {
            p[8] = u[0], p[9] = u[1], p[10] = v[0], p[11] = v[1];
        } else {
            p[8] = u[0], p[9] = v[0], p[10] = u[1], p[11] = v[1];
        }
        // The 12 YUV bytes sit at the start of the 24-byte buffer of a 4 x 2 colour image, which
        // receives the RGB result.
        ASSERT_EQ(lib->ConvertYuvToColour(&img.record, 1, c.decodedFormat, c.colourFormat), 0);
        EXPECT_EQ(img.record.kind, kVadColour24);
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 4; ++x) {
                const Rgb& want = pair[x / 2];
                // Channel 0 is red for format 3 and blue for format 4; the tolerance of 3 allows
                // for the rounding in encode.
                const int first = c.colourFormat == 3 ? want.r : want.b;
                const int last = c.colourFormat == 3 ? want.b : want.r;
                EXPECT_NEAR(img.at(x, row, 0), first, 3) << x << "," << row;
                EXPECT_NEAR(img.at(x, row, 1), want.g, 3);
                EXPECT_NEAR(img.at(x, row, 2), last, 3);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, YuvTest,
                         ::testing::Values(YuvCase{"PlanarToRgb", 6, 3}, YuvCase{"PlanarToBgr", 6, 4},
                                           YuvCase{"Nv12ToRgb", 5, 3}, YuvCase{"Nv12ToBgr", 5, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Decoded format 7 and colour format 2 lie outside the tested formats, and a width of 3 cannot be
// split into 2 x 2 chroma blocks.
TEST(Yuv, RefusesUnknownFormatsAndOddSizes) {
    auto lib = makeLibrary();
    Colour img = colourImage(4, 2);
    EXPECT_EQ(lib->ConvertYuvToColour(&img.record, 1, 7, 3), -1);
    EXPECT_EQ(lib->ConvertYuvToColour(&img.record, 1, 6, 2), -1);
    Colour odd = colourImage(3, 2);
    EXPECT_EQ(lib->ConvertYuvToColour(&odd.record, 1, 6, 3), -1);
    EXPECT_EQ(lib->ConvertYuvToColour(nullptr, 1, 6, 3), -1);
}

}  // namespace
