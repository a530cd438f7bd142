// Data mode 11 end to end: the virtual camera takes the three ranges of its WDR output record in
// turn, and the SDK hands out fused frames (the WDR depth type) that match the scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "morvex_api.h"
#include "stream/SceneStreamSource.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

using namespace std::chrono;

namespace {

class WdrRoad : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ =
            std::make_unique<vcam::SceneStreamSource>(vcam::SceneStreamOptions{}, vcam::Scene::deepRoom());
        camera_ =
            std::make_unique<vcam::VirtualUsbCamera>(bus_.path(), VEXA_N, "SN-WDR-0001", 60.0, scene_.get());
        ASSERT_EQ(camera_->attachResult, 0);
        ASSERT_EQ(Mx2_Initialize(), 0);
        uint32_t count = 0;
        for (int i = 0; i < 3 && count == 0; ++i)
            Mx2_GetDeviceCount(&count);
        ASSERT_EQ(count, 1u);
        MxDeviceInfo info{};
        ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
        ASSERT_EQ(Mx2_OpenDevice(info.uri, &handle_), 0);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            Mx2_StopStream(handle_, 0);
            EXPECT_EQ(Mx2_CloseDevice(handle_), 0);
        }
        EXPECT_EQ(Mx2_Shutdown(), 0);
        camera_.reset();
    }

    // Reads for a while and drops what comes, so frames of earlier settings are gone.
    void settle(milliseconds period) {
        for (const auto until = steady_clock::now() + period; steady_clock::now() < until;) {
            uint32_t mask = 0;
            Mx2_ReadNextFrame(handle_, 0, &mask);
        }
    }

    TempBus bus_;
    std::unique_ptr<vcam::SceneStreamSource> scene_;
    std::unique_ptr<vcam::VirtualUsbCamera> camera_;
    MxDeviceHandle handle_ = nullptr;
};

}  // namespace

TEST_F(WdrRoad, ThreeRangesFuseIntoFramesThatMatchTheScene) {
    ASSERT_EQ(Mx2_StartStream(handle_, 0), 0);
    ASSERT_EQ(Mx2_SetDataMode(handle_, 0, MxDataMode(11)), 0);
    // Unsorted on purpose: the SDK sorts the ranges into near, mid and far.
    MxWDROutputMode record{3, 5, 1, 0, 1, 2, 1};
    ASSERT_EQ(Mx2_SetWDROutputMode(handle_, 0, &record), 0);
    EXPECT_EQ(int32_t{record.range1}, 0);
    EXPECT_EQ(int32_t{record.range2}, 2);
    EXPECT_EQ(int32_t{record.range3}, 5);
    // The camera measures the ranges of its record.
    const auto wdr = camera_->model.Snapshot().wdr;
    EXPECT_EQ(int{wdr[0]}, 3);
    ASSERT_EQ(Mx2_SetWDRStyle(handle_, 0, 0), 0);
    settle(milliseconds(600));

    // The fused frame reaches the far range's effective maximum.
    MxMeasuringRange group1{};
    ASSERT_EQ(Mx2_GetMeasuringRange(handle_, 0, 5, &group1), 0);
    const float farMax = group1.effectiveMaxDepth[2];
    ASSERT_GT(farMax, 6000.0f);

    const vcam::Pinhole pinhole = vcam::Scene::pinholeFor(480);
    const vcam::Scene& scene = scene_->scene();
    int fused = 0, checked = 0;
    int byZone[5] = {};  // near only, near-mid zone, mid only, mid-far zone, far only
    // A fused frame of range 5 comes only from the new record; once ranges 0 and 2 have been fused
    // after it too, every range's slot holds a frame of the new record.
    bool farSeen = false, nearSeen = false, midSeen = false;
    for (int tries = 0; fused < 12 && tries < 6000; ++tries) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle_, 0, &mask) != 0) continue;
        MxFrame frame{};
        if (!(mask & MX_FRAME_READY_WDR_DEPTH)) continue;
        ASSERT_EQ(Mx2_GetFrame(handle_, 0, MxWDRDepthFrame, &frame), 0);
        EXPECT_EQ(int{frame.frameType}, int{MxWDRDepthFrame});
        ASSERT_EQ(int{frame.width}, 640);
        ASSERT_EQ(int{frame.height}, 480);
        const uint32_t range = frame.depthRange;
        if (!(farSeen && nearSeen && midSeen)) {
            farSeen = farSeen || range == 5;
            nearSeen = farSeen && (nearSeen || range == 0);
            midSeen = farSeen && (midSeen || range == 2);
            continue;
        }
        ++fused;
        const auto* depth = reinterpret_cast<const uint16_t*>(frame.pFrameData);
        for (int v = 8; v < 472; v += 12) {
            for (int u = 8; u < 632; u += 12) {
                const float s = scene.depthAt(float(u), float(v), pinhole);
                // Away from the edges of objects (filters and the pixel grid blur them).
                bool flat = true;
                for (int dv = -3; dv <= 3 && flat; dv += 3)
                    for (int du = -3; du <= 3 && flat; du += 3)
                        flat = std::fabs(scene.depthAt(float(u + du), float(v + dv), pinhole) - s) < 20.0f;
                if (!flat || s > farMax) continue;
                const int zone = s < 625.0f ? 0 : s <= 825.0f ? 1 : s < 2100.0f ? 2 : s <= 2300.0f ? 3 : 4;
                // What only the near range sees comes at the near range's precision.
                EXPECT_NEAR(depth[v * 640 + u], s, zone == 0 ? 1.0f : 15.0f) << "pixel " << u << "," << v;
                ++checked;
                ++byZone[zone];
            }
        }
        if (HasFailure()) break;
    }
    EXPECT_EQ(fused, 12);
    EXPECT_GT(checked, 0);
    for (int zone = 0; zone < 5; ++zone)
        EXPECT_GT(byZone[zone], 0) << "zone " << zone;
}

// A record naming a range the camera cannot measure is refused before it reaches the camera.
TEST_F(WdrRoad, RangeAboveEightIsRefused) {
    ASSERT_EQ(Mx2_StartStream(handle_, 0), 0);
    ASSERT_EQ(Mx2_SetDataMode(handle_, 0, MxDataMode(11)), 0);
    MxWDROutputMode good{2, 0, 1, 2, 1, 0, 0};
    ASSERT_EQ(Mx2_SetWDROutputMode(handle_, 0, &good), 0);
    const auto before = camera_->model.Snapshot().wdr;
    MxWDROutputMode bad{3, 0, 1, 2, 1, 9, 1};
    EXPECT_EQ(Mx2_SetWDROutputMode(handle_, 0, &bad), MX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(int32_t{bad.range3}, 9);
    EXPECT_EQ(camera_->model.Snapshot().wdr, before);
}
