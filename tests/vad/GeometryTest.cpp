/*
 * Checks the library's image geometry on tiny images with known contents: rotation, mirroring,
 * resizing, cropping and 12-to-8-bit IR conversion. Each test compares exact sample bytes and the
 * width and height written back to the record. Refused arguments must return -1 and leave the
 * record's size and samples as they were.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "VadTestSupport.h"

using namespace vadtest;

namespace {

// Describes one rotation code: the expected size after the turn and, for each source pixel of a
// 3x2 image, where it must land.
struct RotationCase {
    int32_t code;
    int32_t width, height;  // after the rotation
    // Source pixel (x, y) of a 3x2 image lands at (f(x, y)).
    int (*destX)(int x, int y);
    int (*destY)(int x, int y);
};

class RotationTest : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationTest, EveryKindTurnsAndReportsItsNewSize) {
    const RotationCase& c = GetParam();
    auto lib = makeLibrary();
    // The same 3x2 turn is checked for 8-bit grey, 24-bit colour and 16-bit grey, at 1, 3 and 2
    // bytes per pixel.
    for (int32_t kind : {kVadGray8, kVadColour24, kVadGray16}) {
        const int channels = kind == kVadColour24 ? 3 : 1;
        Image<uint16_t> wide(kind, 3, 2, channels);  // 16-bit storage is large enough for all kinds
        auto* bytes = reinterpret_cast<uint8_t*>(wide.pixels.data());
        const int bpp = kind == kVadColour24 ? 3 : kind == kVadGray16 ? 2 : 1;
        // Every byte gets a distinct value from 1 upward, so any byte moved to the wrong place,
        // even within a pixel, shows up.
        for (int i = 0; i < 6 * bpp; ++i)
            bytes[i] = static_cast<uint8_t>(i + 1);
        std::vector<uint8_t> before(bytes, bytes + 6 * bpp);

        ASSERT_EQ(lib->Rotate(&wide.record, c.code), 0);
        EXPECT_EQ(wide.record.width, c.width);
        EXPECT_EQ(wide.record.height, c.height);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // The destination offset uses the new width. With code 0, source pixel (2, 0) goes
                // to (0, 0), so the top-right corner becomes the top-left.
                const int to = (c.destY(x, y) * c.width + c.destX(x, y)) * bpp;
                for (int b = 0; b < bpp; ++b)
                    EXPECT_EQ(bytes[to + b], before[(y * 3 + x) * bpp + b]) << kind;
            }
        }
    }
}

// Code 1 sends (0, 0) to (2, 1), and code 2 sends (0, 0) to (1, 0).
INSTANTIATE_TEST_SUITE_P(
    Codes, RotationTest,
    // 0 counter-clockwise, 1 half a turn, 2 clockwise.
    ::testing::Values(RotationCase{0, 2, 3, [](int, int y) { return y; }, [](int x, int) { return 2 - x; }},
                      RotationCase{1, 3, 2, [](int x, int) { return 2 - x; },
                                   [](int, int y) { return 1 - y; }},
                      RotationCase{2, 2, 3, [](int, int y) { return 1 - y; }, [](int x, int) { return x; }}));

// Codes outside 0 to 2 are refused without touching the width or the samples, and a null record is
// refused as well.
TEST(Rotation, UnknownCodeLeavesTheImage) {
    auto lib = makeLibrary();
    Depth d = depthImage(3, 2, 5);
    d.at(0, 0) = 9;
    for (int32_t code : {-1, 3, -255}) {
        EXPECT_EQ(lib->Rotate(&d.record, code), -1);
        EXPECT_EQ(d.record.width, 3);
        EXPECT_EQ(d.at(0, 0), 9);
    }
    EXPECT_EQ(lib->Rotate(nullptr, 0), -1);
}

struct MirrorCase {
    int32_t flipCode;
    std::vector<uint16_t> expected;  // of the 3x2 image 1 2 3 / 4 5 6
};

class MirrorTest : public ::testing::TestWithParam<MirrorCase> {};

// The target record says 1x1 but its vector holds six samples. Mirror must write the source's 3x2
// size into it, and must also work when source and target are the same record.
TEST_P(MirrorTest, InPlaceAndIntoAnotherRecord) {
    auto lib = makeLibrary();
    Depth source = depthImage(3, 2, 0);
    std::iota(source.pixels.begin(), source.pixels.end(), uint16_t{1});
    Depth other = depthImage(1, 1, 0, 6);
    ASSERT_EQ(lib->Mirror(&source.record, &other.record, GetParam().flipCode), 0);
    EXPECT_EQ(other.record.width, 3);
    EXPECT_EQ(other.record.height, 2);
    EXPECT_EQ(other.pixels, GetParam().expected);
    ASSERT_EQ(lib->Mirror(&source.record, &source.record, GetParam().flipCode), 0);
    EXPECT_EQ(source.pixels, GetParam().expected);
}

// From the expected orders: code 1 reverses each row, code 0 swaps the rows, and -1 does both.
INSTANTIATE_TEST_SUITE_P(Codes, MirrorTest,
                         ::testing::Values(MirrorCase{1, {3, 2, 1, 6, 5, 4}},
                                           MirrorCase{0, {4, 5, 6, 1, 2, 3}},
                                           MirrorCase{-1, {6, 5, 4, 3, 2, 1}}));

TEST(Mirror, RefusesBadCodesAndOverlappingBuffers) {
    auto lib = makeLibrary();
    Depth d = depthImage(4, 2, 1, 16);
    EXPECT_EQ(lib->Mirror(&d.record, &d.record, 2), -1);
    // A record that starts one sample into the source's buffer overlaps it, and Mirror must refuse
    // it rather than read samples it has already overwritten.
    VadImage shifted{d.pixels.data() + 1, kVadGray16, 4, 2};
    EXPECT_EQ(lib->Mirror(&d.record, &shifted, 1), -1);
}

// The vector has room for 16 samples. Growing 2x2 to 4x4 repeats each sample as a 2x2 block, and
// shrinking back to 2x2 returns the original four exactly.
TEST(Resize, DepthTakesTheNearestSample) {
    auto lib = makeLibrary();
    Depth d = depthImage(2, 2, 0, 16);
    d.pixels[0] = 10, d.pixels[1] = 20, d.pixels[2] = 30, d.pixels[3] = 40;
    ASSERT_EQ(lib->Resize(&d.record, 4, 4, 1), 0);
    EXPECT_EQ(d.record.width, 4);
    EXPECT_EQ(d.record.height, 4);
    const std::vector<uint16_t> expected{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40};
    EXPECT_EQ(d.pixels, expected);
    ASSERT_EQ(lib->Resize(&d.record, 2, 2, 1), 0);
    EXPECT_EQ(std::vector<uint16_t>(d.pixels.begin(), d.pixels.begin() + 4),
              (std::vector<uint16_t>{10, 20, 30, 40}));
}

// The rows hold 0, 40, 80, 120 and 20, 60, 100, 140. Shrinking to 2x1 averages each 2x2 block into
// 30 and 110.
TEST(Resize, ColourShrinksByBlockMeansAndGrowsBilinearly) {
    auto lib = makeLibrary();
    Colour c = colourImage(4, 2, 4 * 4 * 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            c.at(x, y, 0) = c.at(x, y, 1) = c.at(x, y, 2) = static_cast<uint8_t>(x * 40 + y * 20);
    ASSERT_EQ(lib->Resize(&c.record, 2, 1, 1), 0);
    // Means of {0, 40, 20, 60} and {80, 120, 100, 140}.
    EXPECT_EQ(c.pixels[0], 30);
    EXPECT_EQ(c.pixels[3], 110);
    ASSERT_EQ(lib->Resize(&c.record, 4, 1, 1), 0);
    const std::vector<uint8_t> row{c.pixels[0], c.pixels[3], c.pixels[6], c.pixels[9]};
    // The growth matches pixel-centre sampling clamped at the edges. Output x 1 maps to source
    // 0.25, giving 30 + 0.25 * 80 = 50, and x 2 maps to 0.75, giving 90. The ends clamp to 30 and
    // 110.
    EXPECT_EQ(row, (std::vector<uint8_t>{30, 50, 90, 110}));
}

// A zero or very large width is refused, and the record keeps its old width.
TEST(Resize, RefusesEmptyAndHugeSizes) {
    auto lib = makeLibrary();
    Colour c = colourImage(4, 2);
    EXPECT_EQ(lib->Resize(&c.record, 0, 2, 1), -1);
    EXPECT_EQ(lib->Resize(&c.record, 100000, 2, 1), -1);
    EXPECT_EQ(c.record.width, 4);
}

struct CropCase {
    int32_t x, y, width, height;
    int result;
    std::vector<uint16_t> expected;  // of the 4x3 image 0 .. 11
};

class CropTest : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropTest, CutsTheRectangle) {
    const CropCase& c = GetParam();
    auto lib = makeLibrary();
    Depth d = depthImage(4, 3, 0);
    std::iota(d.pixels.begin(), d.pixels.end(), uint16_t{0});
    ASSERT_EQ(lib->Crop(&d.record, c.x, c.y, c.width, c.height), c.result);
    if (c.result != 0) {
        EXPECT_EQ(d.record.width, 4);
        return;
    }
    EXPECT_EQ(d.record.width, c.width);
    EXPECT_EQ(d.record.height, c.height);
    EXPECT_EQ(std::vector<uint16_t>(d.pixels.begin(), d.pixels.begin() + c.expected.size()), c.expected);
}

// On the 4x3 image 0..11, (1, 1, 2, 2) takes rows 1-2 and columns 1-2, giving 5 6 9 10. The
// rectangle at x 3 with width 2 runs past the right edge; it, a negative y and a zero width each
// return -1.
INSTANTIATE_TEST_SUITE_P(Rectangles, CropTest,
                         ::testing::Values(CropCase{1, 1, 2, 2, 0, {5, 6, 9, 10}},
                                           CropCase{0, 0, 4, 1, 0, {0, 1, 2, 3}},
                                           CropCase{3, 0, 1, 3, 0, {3, 7, 11}}, CropCase{3, 0, 2, 1, -1, {}},
                                           CropCase{0, -1, 1, 1, -1, {}}, CropCase{0, 0, 0, 1, -1, {}}));

// The expected bytes match the value shifted right by four and capped at 255: 16 gives 1, 2048
// gives 128, and both 4095 and 65535 give 255. The output starts at 7 so a skipped byte would
// show. A null output and a zero size are refused.
TEST(IrTo8Bit, KeepsTheTopEightOfTwelveBits) {
    auto lib = makeLibrary();
    const std::vector<uint16_t> ir{0, 15, 16, 4095, 65535, 2048};
    std::vector<uint8_t> out(6, 7);
    ASSERT_EQ(lib->IrTo8Bit(2, 3, out.data(), ir.data()), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 1, 255, 255, 128}));
    EXPECT_EQ(lib->IrTo8Bit(2, 3, nullptr, ir.data()), -1);
    EXPECT_EQ(lib->IrTo8Bit(0, 3, out.data(), ir.data()), -1);
}

}  // namespace
