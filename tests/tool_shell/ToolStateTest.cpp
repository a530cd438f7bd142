// Defaults of the per-camera tables and the tool-wide values, and that entries are per camera.
#include <gtest/gtest.h>

#include "ToolState.h"

namespace {

// Pairs a table with its expected default, so one loop checks every camera's entry.
template <typename T>
struct TableCase {
    const char* name;
    CameraTable<T>* table;
    T expected;
};

TEST(ToolState, PerCameraDefaults) {
    const TableCase<bool> flags[] = {
        {"g_depthImageEnabled", &g_depthImageEnabled, true},
        {"g_irImageEnabled", &g_irImageEnabled, false},
        {"g_rgbImageEnabled", &g_rgbImageEnabled, false},
        {"g_mapperDepthToRgbEnabled", &g_mapperDepthToRgbEnabled, false},
        {"g_mapperRgbToDepthEnabled", &g_mapperRgbToDepthEnabled, false},
        {"g_mapperRgbToIrEnabled", &g_mapperRgbToIrEnabled, false},
        {"g_pointCloudEnabled", &g_pointCloudEnabled, false},
        {"g_pointCloudRgbEnabled", &g_pointCloudRgbEnabled, false},
        {"g_confidenceImageEnabled", &g_confidenceImageEnabled, false},
        {"g_blackBackground", &g_blackBackground, true},
        {"g_measureEnabled", &g_measureEnabled, false},
        {"g_measurePointSet", &g_measurePointSet, false},
    };
    // Every index from 0 to kMaxCameras - 1 must hold the default, read through the entry's atomic
    // load.
    for (const auto& c : flags)
        for (int cam = 0; cam < kMaxCameras; ++cam)
            EXPECT_EQ((*c.table)[cam].load(), c.expected) << c.name << cam;

    const TableCase<int32_t> values[] = {
        {"g_dataMode", &g_dataMode, 0},
        {"g_dataModeSaved", &g_dataModeSaved, 0},
        {"g_depthRangeIndex", &g_depthRangeIndex, 0},
        {"g_wdrStyle", &g_wdrStyle, 0},
        {"g_slopeMin", &g_slopeMin, 250},
        {"g_slopeMax", &g_slopeMax, 1450},
        {"g_maxColorValue", &g_maxColorValue, 1450},
        {"g_maxDepth", &g_maxDepth, 0},
    };
    for (const auto& c : values)
        for (int cam = 0; cam < kMaxCameras; ++cam)
            EXPECT_EQ((*c.table)[cam].load(), c.expected) << c.name << cam;
}

// These hold only while no earlier test in the same process has left them changed.
TEST(ToolState, ToolWideDefaults) {
    EXPECT_EQ(g_cameraCount.load(), 0u);
    EXPECT_EQ(g_currentCamIndex.load(), 0);
    EXPECT_FALSE(g_runState.load());
    EXPECT_EQ(g_initFinishedCount.load(), 0);
    EXPECT_FALSE(g_windowDragging.load());
    EXPECT_FALSE(g_imageRecording.load());
    EXPECT_FALSE(g_videoRecording.load());
    EXPECT_EQ(g_upgradeState.load(), 0);
}

TEST(ToolState, EntriesBelongToOneCamera) {
    g_irImageEnabled[1] = true;
    EXPECT_FALSE(g_irImageEnabled[0].load());
    // Restored so that the default checks still pass if they run later in the same process.
    g_irImageEnabled[1] = false;

    g_slopeMax[0] = 3000;
    EXPECT_EQ(g_slopeMax[1].load(), 1450);
    // Writing camera 0 must leave camera 1 at its default of 1450.
    g_slopeMax[0] = 1450;
}

TEST(ToolState, CameraIndexRange) {
    const struct {
        int index;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {1, true}, {2, false}, {7, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isCameraIndex(c.index), c.valid) << c.index;
}

// Lock-free atomics let several threads read and write the entries without taking a lock.
TEST(ToolState, EntriesAreLockFree) {
    EXPECT_TRUE(g_depthImageEnabled[0].is_lock_free());
    EXPECT_TRUE(g_slopeMin[0].is_lock_free());
}

}  // namespace
