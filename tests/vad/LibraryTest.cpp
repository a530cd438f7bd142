/*
 * Checks the library object's own contract. Each factory call gives an independent object, and
 * each switch starts off and reads back through its getter. The parameter setters refuse bad input
 * with -1, the library image reports the last processed depth frame, and auto-exposure fills a
 * 29-byte result according to the mode it is given.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "VadTestSupport.h"

using namespace vadtest;

namespace {

TEST(Library, EachCallGivesANewObjectOwnedByTheCaller) {
    auto a = makeLibrary();
    auto b = makeLibrary();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Turning smoothing on in one object leaves the other off, so the two keep separate state.
    EXPECT_NE(a.get(), b.get());
    a->SetSmoothingFilter(true);
    EXPECT_TRUE(a->GetSmoothingFilter());
    EXPECT_FALSE(b->GetSmoothingFilter());
}

// The name becomes the test's label; set and get are member pointers called through the object.
struct SwitchCase {
    const char* name;
    int (APIVadAdiRuvuvoz::*set)(bool);
    bool (APIVadAdiRuvuvoz::*get)();
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, SetReturnsZeroAndGetReadsBack) {
    auto lib = makeLibrary();
    APIVadAdiRuvuvoz& l = *lib;
    // A fresh object has every switch off.
    EXPECT_FALSE((l.*GetParam().get)());
    EXPECT_EQ((l.*GetParam().set)(true), 0);
    EXPECT_TRUE((l.*GetParam().get)());
    EXPECT_EQ((l.*GetParam().set)(false), 0);
    EXPECT_FALSE((l.*GetParam().get)());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTest,
    ::testing::Values(
        SwitchCase{"IrDistortion", &APIVadAdiRuvuvoz::SetIrDistortionCorrection,
                   &APIVadAdiRuvuvoz::GetIrDistortionCorrection},
        SwitchCase{"ColourCorrection", &APIVadAdiRuvuvoz::SetColourCorrection,
                   &APIVadAdiRuvuvoz::GetColourCorrection},
        SwitchCase{"ColourDistortion", &APIVadAdiRuvuvoz::SetColourDistortionCorrection,
                   &APIVadAdiRuvuvoz::GetColourDistortionCorrection},
        SwitchCase{"RealDepth", &APIVadAdiRuvuvoz::SetRealDepthCorrection,
                   &APIVadAdiRuvuvoz::GetRealDepthCorrection},
        SwitchCase{"DepthDistortion", &APIVadAdiRuvuvoz::SetDepthDistortionCorrection,
                   &APIVadAdiRuvuvoz::GetDepthDistortionCorrection},
        SwitchCase{"Smoothing", &APIVadAdiRuvuvoz::SetSmoothingFilter, &APIVadAdiRuvuvoz::GetSmoothingFilter},
        SwitchCase{"Time", &APIVadAdiRuvuvoz::SetTimeFilter, &APIVadAdiRuvuvoz::GetTimeFilter},
        SwitchCase{"Spatial", &APIVadAdiRuvuvoz::SetSpatialFilter, &APIVadAdiRuvuvoz::GetSpatialFilter}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Library, ParameterSettersCheckTheirInput) {
    auto lib = makeLibrary();
    const double k[9] = {500, 0, 320, 0, 500, 240, 0, 0, 1};
    EXPECT_EQ(lib->SetIntrinsics(0, k, 640, 480), 0);
    // Only cameras 0 and 1 are accepted, and a null matrix, a zero width, a zero first element or
    // a NaN element each make the call return -1.
    EXPECT_EQ(lib->SetIntrinsics(2, k, 640, 480), -1);
    EXPECT_EQ(lib->SetIntrinsics(1, nullptr, 640, 480), -1);
    EXPECT_EQ(lib->SetIntrinsics(1, k, 0, 480), -1);
    const double bad[9] = {0, 0, 320, 0, 500, 240, 0, 0, 1};
    EXPECT_EQ(lib->SetIntrinsics(1, bad, 640, 480), -1);
    const double nan[9] = {500, 0, std::nan(""), 0, 500, 240, 0, 0, 1};
    EXPECT_EQ(lib->SetIntrinsics(1, nan, 640, 480), -1);

    const double coefficients[8] = {0.1, 0.01, 0, 0, 0.001, 0, 0, 0};
    // Eight coefficients are accepted but six are not. A null array is refused with a count of 5
    // but accepted with a count of 0.
    EXPECT_EQ(lib->SetDistortion(0, coefficients, 8), 0);
    EXPECT_EQ(lib->SetDistortion(0, coefficients, 6), -1);
    EXPECT_EQ(lib->SetDistortion(0, nullptr, 5), -1);
    EXPECT_EQ(lib->SetDistortion(0, nullptr, 0), 0);

    EXPECT_EQ(lib->SetExtrinsics(k, coefficients), 0);
    EXPECT_EQ(lib->SetExtrinsics(nullptr, coefficients), -1);

    std::vector<uint8_t> plane(1228800, 1);
    // The plane of exactly this size is accepted, one byte more is refused, and a null plane is
    // refused.
    EXPECT_EQ(lib->SetTofMode(1, plane.data(), static_cast<uint32_t>(plane.size()), 7), 0);
    EXPECT_EQ(lib->SetTofMode(1, plane.data(), static_cast<uint32_t>(plane.size()) + 1, 7), -1);
    EXPECT_EQ(lib->SetTofMode(1, nullptr, 4, 7), -1);

    VadRangeFusion fusion{3, {0, 1, 2}, {1, 1, 1}, {1300, 3200}};
    const std::string longSerial(300, 'S');
    // A 300-character serial and a null serial are both accepted.
    EXPECT_EQ(lib->SetRangeFusion(fusion, longSerial.c_str()), 0);
    EXPECT_EQ(lib->SetRangeFusion(fusion, nullptr), 0);
    EXPECT_EQ(lib->SetFilterParams(VadFilterParams{{6, 3, 2, 4, 5, 5, 0, 5, 2, 2, 0}}), 0);
    EXPECT_EQ(lib->SetAlgoType(1), 0);
    EXPECT_EQ(lib->SetTimeFilterDepth(1), 0);
    EXPECT_EQ(lib->ResetProcessing(), 0);
}

TEST(Library, LibraryImageIsTheLastProcessedDepth) {
    auto lib = makeLibrary();
    // Every sample is filled with 9, so the test can see where the copied image ends.
    std::vector<uint16_t> room(kVadLibraryImageBytes / 2, 9);
    VadImage image{room.data(), kVadGray16, 0, 0};
    // Before any depth frame has been processed there is no image to return.
    EXPECT_EQ(lib->GetLibraryImage(&image), -1);
    Depth d = depthImage(64, 48, 1234);
    ASSERT_EQ(lib->ProcessDepth(&d.record), 0);
    ASSERT_EQ(lib->GetLibraryImage(&image), 0);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    // The 64x48 size is written back, the last copied sample holds the frame's 1234, and the
    // sample just past it is still 9.
    EXPECT_EQ(room[64 * 48 - 1], 1234);
    EXPECT_EQ(room[64 * 48], 9);
    // A record that gives a nonzero size, 8x8, smaller than the stored 64x48 image is refused.
    VadImage tooSmall{room.data(), kVadGray16, 8, 8};
    EXPECT_EQ(lib->GetLibraryImage(&tooSmall), -1);
}

TEST(AutoExposure, WeightsTheCellsWhereTheSubjectIs) {
    auto lib = makeLibrary();
    Depth mapped = depthImage(100, 100, 2000);
    // The top-left 20x20 block is at 500 mm, inside the 300 to 1200 range, and the rest of the
    // frame is at 2000 mm, outside it.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            mapped.at(x, y) = 500;
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 50; ++x)
            mapped.at(x, y) = 800;  // half of the middle cell
    Colour colour = colourImage(100, 100);
    uint8_t result[29];
    ASSERT_EQ(lib->AutoExposure(&mapped.record, &colour.record, 1, 300, 1200, result), 0);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[3], 1);
    // The offsets checked, 4, 16 and 28, fit 25 cell bytes after a 4-byte head. That is a 5x5 grid
    // of 20x20 cells on this 100x100 image. Cell 0 is all 500 mm, cell 12 is half at 800 mm, and
    // cell 24 holds only 2000 mm.
    EXPECT_EQ(result[4], 16);
    EXPECT_EQ(result[4 + 12], 9);
    EXPECT_EQ(result[4 + 24], 1);
    // Mode 2 on the same input clears byte 3, mode 0 zeroes all 29 bytes, and mode 3 or a null
    // result is refused.
    ASSERT_EQ(lib->AutoExposure(&mapped.record, &colour.record, 2, 300, 1200, result), 0);
    EXPECT_EQ(result[3], 0);  // nothing new to send
    ASSERT_EQ(lib->AutoExposure(&mapped.record, &colour.record, 0, 300, 1200, result), 0);
    for (uint8_t b : result)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(lib->AutoExposure(&mapped.record, &colour.record, 3, 300, 1200, result), -1);
    EXPECT_EQ(lib->AutoExposure(&mapped.record, &colour.record, 1, 300, 1200, nullptr), -1);
}

}  // namespace
