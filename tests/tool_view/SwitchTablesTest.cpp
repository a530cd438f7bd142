// The camera's switches as the live view reads them from the per-camera tables: every field from its
// own table entry, the defaults for an index outside the tables.
#include <gtest/gtest.h>

#include "SwitchTables.h"
#include "ToolState.h"

namespace {

// Sets every table entry the readers use for one camera, each flag to its own value, and puts all
// back afterwards.
class SwitchTables : public ::testing::Test {
protected:
    // Nine flag tables, one per bit of the pattern that set() takes, in the order the expectations
    // read as bits 0 to 8.
    static constexpr int kFlags = 9;
    CameraTable<bool>* flags_[kFlags] = {&g_depthImageEnabled,       &g_irImageEnabled,
                                         &g_rgbImageEnabled,         &g_mapperDepthToRgbEnabled,
                                         &g_mapperRgbToDepthEnabled, &g_mapperRgbToIrEnabled,
                                         &g_pointCloudEnabled,       &g_pointCloudRgbEnabled,
                                         &g_blackBackground};
    CameraTable<int32_t>* values_[6] = {&g_dataMode, &g_dataModeSaved, &g_slopeMin,
                                        &g_slopeMax, &g_maxColorValue, &g_depthRangeIndex};
    // Copies of every entry, so each test leaves the shared global tables as it found them.
    bool savedFlags_[kFlags][kMaxCameras] = {};
    int32_t savedValues_[6][kMaxCameras] = {};

    void SetUp() override {
        for (int i = 0; i < kFlags; ++i)
            for (int c = 0; c < kMaxCameras; ++c)
                savedFlags_[i][c] = (*flags_[i])[c];
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < kMaxCameras; ++c)
                savedValues_[i][c] = (*values_[i])[c];
    }
    void TearDown() override {
        for (int i = 0; i < kFlags; ++i)
            for (int c = 0; c < kMaxCameras; ++c)
                (*flags_[i])[c] = savedFlags_[i][c];
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < kMaxCameras; ++c)
                (*values_[i])[c] = savedValues_[i][c];
    }
    // Flags by bit of pattern, in the order of flags_; the values 11, 3, 700, 2100, 1900, 1 on camera
    // cam, and the opposite flags and other values on the other camera.
    void set(int cam, unsigned pattern) {
        for (int i = 0; i < kFlags; ++i) {
            (*flags_[i])[cam] = ((pattern >> i) & 1u) != 0;
            (*flags_[i])[1 - cam] = ((pattern >> i) & 1u) == 0;
        }
        const int32_t mine[6] = {11, 3, 700, 2100, 1900, 1};
        for (int i = 0; i < 6; ++i) {
            (*values_[i])[cam] = mine[i];
            (*values_[i])[1 - cam] = mine[i] + 1000;
        }
    }
};

TEST_F(SwitchTables, EveryFieldFromItsOwnEntry) {
    for (int cam = 0; cam < kMaxCameras; ++cam)
        for (unsigned pattern : {0x0u, 0x1FFu, 0x155u, 0x0AAu, 0x123u}) {
            set(cam, pattern);
            auto bit = [pattern](int i) { return ((pattern >> i) & 1u) != 0; };
            const ReaderSwitches r = readerSwitchesOf(cam);
            // dataMode must come from g_dataMode and dataModeSaved from g_dataModeSaved, not from
            // each other's table.
            EXPECT_EQ(r.dataMode, 11);
            EXPECT_EQ(r.dataModeSaved, 3);
            EXPECT_EQ(r.rgbImage, bit(2));
            EXPECT_EQ(r.mapperDepthToRgb, bit(3));
            EXPECT_EQ(r.mapperRgbToDepth, bit(4));
            EXPECT_EQ(r.mapperRgbToIr, bit(5));
            EXPECT_EQ(r.pointCloudRgb, bit(7));

            const ProcessingSwitches p = processingSwitchesOf(cam);
            EXPECT_EQ(p.depthImage, bit(0));
            EXPECT_EQ(p.irImage, bit(1));
            EXPECT_EQ(p.rgbImage, bit(2));
            EXPECT_EQ(p.mapperDepthToRgb, bit(3));
            EXPECT_EQ(p.mapperRgbToDepth, bit(4));
            EXPECT_EQ(p.mapperRgbToIr, bit(5));
            EXPECT_EQ(p.pointCloud, bit(6));
            EXPECT_EQ(p.pointCloudRgb, bit(7));
            EXPECT_EQ(p.blackBackground, bit(8));
            EXPECT_EQ(p.slopeMin, 700);
            EXPECT_EQ(p.slopeMax, 2100);
            EXPECT_FALSE(p.measureMarker);  // not a table entry

            const SnapshotSwitches s = snapshotSwitchesOf(cam);
            EXPECT_EQ(s.depthImage, bit(0));
            EXPECT_EQ(s.irImage, bit(1));
            EXPECT_EQ(s.rgbImage, bit(2));
            EXPECT_EQ(s.mapperDepthToRgb, bit(3));
            EXPECT_EQ(s.mapperRgbToDepth, bit(4));
            EXPECT_EQ(s.mapperRgbToIr, bit(5));
            EXPECT_EQ(s.pointCloud, bit(6));
            EXPECT_FALSE(s.wdr);  // the saved data mode is 3

            const CloudSwitches c = cloudSwitchesOf(cam);
            EXPECT_EQ(c.rgbColour, bit(7));
            EXPECT_EQ(c.dataMode, 11);
            EXPECT_EQ(c.slopeMin, 700);
            EXPECT_EQ(c.slopeMax, 2100);
            EXPECT_EQ(c.maxColorValue, 1900);
            EXPECT_EQ(c.depthRangeIndex, 1);
        }
}

// wdr follows the saved data mode, not the live one. Saved 11 on camera 1 gives true with
// g_dataMode at 0, while camera 0 holds 1003 from set() and gives false.
TEST_F(SwitchTables, MultiRangeByTheSavedDataMode) {
    set(1, 0);
    g_dataModeSaved[1] = 11;
    g_dataMode[1] = 0;
    EXPECT_TRUE(snapshotSwitchesOf(1).wdr);
    EXPECT_FALSE(snapshotSwitchesOf(0).wdr);
}

TEST_F(SwitchTables, IndexOutsideTheTablesReadsTheDefaults) {
    set(0, 0x1FFu);
    for (int cam : {-1, kMaxCameras}) {
        const ProcessingSwitches p = processingSwitchesOf(cam), pd;
        EXPECT_EQ(p.depthImage, pd.depthImage);
        EXPECT_EQ(p.irImage, pd.irImage);
        EXPECT_EQ(p.blackBackground, pd.blackBackground);
        EXPECT_EQ(p.slopeMin, pd.slopeMin);
        EXPECT_EQ(p.slopeMax, pd.slopeMax);
        const CloudSwitches c = cloudSwitchesOf(cam), cd;
        EXPECT_EQ(c.rgbColour, cd.rgbColour);
        EXPECT_EQ(c.maxColorValue, cd.maxColorValue);
        EXPECT_EQ(c.depthRangeIndex, cd.depthRangeIndex);
        const ReaderSwitches r = readerSwitchesOf(cam), rd;
        EXPECT_EQ(r.dataMode, rd.dataMode);
        EXPECT_EQ(r.rgbImage, rd.rgbImage);
        const SnapshotSwitches s = snapshotSwitchesOf(cam), sd;
        EXPECT_EQ(s.depthImage, sd.depthImage);
        EXPECT_EQ(s.wdr, sd.wdr);
    }
}

}  // namespace
