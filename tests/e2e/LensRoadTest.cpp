// The camera's lenses end to end: the calibration the SDK reads from a virtual VEXA_N, the depth it
// measures along each ray with the real-depth correction on and off, and the point cloud of the
// stock scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "UsbRoad.h"
#include "stream/Scene.h"
#include "stream/SensorLens.h"

using namespace std::chrono;

namespace {

class LensRoad : public UsbRoad {
protected:
    LensRoad() : UsbRoad(VEXA_N, "SN-LENS-0001") {}

    void SetUp() override {
        UsbRoad::SetUp();
        ASSERT_EQ(countDevices(), 1u);
        handle_ = openFirst();
        ASSERT_NE(handle_, nullptr);
    }

    // Streams in range 1, in which the whole room is measured. Without the time filter each frame
    // shows its own measurement, not a blend with the frames before a switch.
    void start() {
        ASSERT_EQ(Mx2_StartStream(handle_, 0), 0);
        ASSERT_EQ(Mx2_SetDepthRange(handle_, 0, 1), 0);
        ASSERT_EQ(Mx2_SetTimeFilterEnabled(handle_, 0, false), 0);
    }

    // The first depth frame of range 1 for which accept holds, copied; false when none came.
    bool depthFrame(const std::function<bool(const std::vector<uint16_t>&)>& accept, std::vector<uint16_t>& out) {
        for (const auto end = steady_clock::now() + seconds(20); steady_clock::now() < end;) {
            uint32_t mask = 0;
            if (Mx2_ReadNextFrame(handle_, 0, &mask) != 0 || !(mask & MX_FRAME_READY_DEPTH)) continue;
            MxFrame frame{};
            if (Mx2_GetFrame(handle_, 0, MxDepthFrame, &frame) != 0 || frame.depthRange != 1) continue;
            if (frame.width != 640 || frame.height != 480 || frame.dataLen != 640u * 480u * 2u) continue;
            const auto* depth = reinterpret_cast<const uint16_t*>(frame.pFrameData);
            out.assign(depth, depth + 640 * 480);
            frame_ = frame;
            if (accept(out)) return true;
        }
        return false;
    }

    // Pixels of the room away from the edges of things (the filters and the pixel grid blur those),
    // every step pixels over the whole image.
    template <class Check>
    int forFlatPixels(int step, Check check) const {
        const vcam::Scene& scene = scene_->scene();
        const vcam::Pinhole p = vcam::Scene::pinholeFor(480);
        int count = 0;
        for (int v = 4; v < 476; v += step) {
            for (int u = 4; u < 636; u += step) {
                float refl = 0.0f;
                const float axial = scene.depthAt(float(u), float(v), p, &refl);
                bool flat = true;
                for (int dv = -4; dv <= 4 && flat; dv += 4)
                    for (int du = -4; du <= 4 && flat; du += 4)
                        flat = std::fabs(scene.depthAt(float(u + du), float(v + dv), p) - axial) < 20.0f;
                if (!flat) continue;
                check(u, v, axial, refl);
                ++count;
            }
        }
        return count;
    }

    MxDeviceHandle handle_ = nullptr;
    MxFrame frame_{};
};

TEST_F(LensRoad, CameraParametersAreTheLensesTheSceneIsRenderedThrough) {
    MxCameraParameters depth{};
    ASSERT_EQ(Mx2_GetCameraParameters(handle_, 0, MX_SENSOR_DEPTH, &depth), 0);
    const vcam::Pinhole lens = vcam::depthLens();
    EXPECT_EQ(depth.fx, lens.fx);
    EXPECT_EQ(depth.fy, lens.fy);
    EXPECT_EQ(depth.cx, lens.cx);
    EXPECT_EQ(depth.cy, lens.cy);
    for (double d : depth.distortion)
        EXPECT_EQ(d, 0.0);

    // The colour sensor at each size it streams.
    const int sizes[][2] = {{1920, 1080}, {1280, 720}, {640, 360}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        camera_->model.Update([&](vcam::CameraState& s) {
            s.lenses[2] = {2,  1, uint8_t(size[0]), uint8_t(size[0] >> 8), uint8_t(size[1]), uint8_t(size[1] >> 8),
                           30, 2};
        });
        MxCameraParameters colour{};
        ASSERT_EQ(Mx2_GetCameraParameters(handle_, 0, MX_SENSOR_COLOR, &colour), 0);
        const vcam::Pinhole p = vcam::colourPinholeFor(size[0], size[1]);
        EXPECT_NEAR(colour.fx, p.fx, 1e-3);
        EXPECT_NEAR(colour.fy, p.fy, 1e-3);
        EXPECT_NEAR(colour.cx, p.cx, 1e-3);
        EXPECT_NEAR(colour.cy, p.cy, 1e-3);
    }

    // The colour sensor sits where the depth sensor is.
    MxCameraExtrinsicParameters extrinsic{};
    ASSERT_EQ(Mx2_GetCameraExtrinsicParameters(handle_, 0, &extrinsic), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(extrinsic.rotation[i], i % 4 == 0 ? 1.0 : 0.0) << i;
    for (double t : extrinsic.translation)
        EXPECT_EQ(t, 0.0);
}

// With the correction on, each pixel gives the distance along the optical axis; off, the path
// length the sensor measured.
struct SwitchCase {
    bool realDepth;
};
class RealDepthSwitch : public LensRoad, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(RealDepthSwitch, DepthFramesMatchTheScene) {
    const bool realDepth = GetParam().realDepth;
    start();
    ASSERT_EQ(Mx2_SetComputeRealDepthCorrectionEnabled(handle_, 0, realDepth), 0);
    const vcam::Scene& scene = scene_->scene();
    const vcam::Pinhole p = vcam::Scene::pinholeFor(480);
    const auto expected = [&](int u, int v, float axial) {
        return realDepth ? axial : vcam::pathLength(float(u), float(v), p, axial);
    };
    // Frames made before the switch took effect are passed over: the top-left corner sees the wall.
    const float corner = expected(8, 8, scene.wallDistance);
    std::vector<uint16_t> depth;
    ASSERT_TRUE(depthFrame([&](const std::vector<uint16_t>& d) { return std::fabs(d[8 * 640 + 8] - corner) < 3.0f; },
                           depth))
        << "corner " << corner;

    int wall = 0;
    const int checked = forFlatPixels(6, [&](int u, int v, float axial, float) {
        EXPECT_NEAR(depth[std::size_t(v) * 640 + u], expected(u, v, axial), 3.0f) << "pixel " << u << "," << v;
        wall += axial == scene.wallDistance;
    });
    EXPECT_GT(checked, 5000);
    EXPECT_GT(wall, 2000);
}
INSTANTIATE_TEST_SUITE_P(Switch, RealDepthSwitch, ::testing::Values(SwitchCase{true}, SwitchCase{false}),
                         [](const auto& info) { return info.param.realDepth ? "On" : "Off"; });

TEST_F(LensRoad, PointCloudHasTheFlatWallAndTheBoxesAtTheirDepths) {
    start();
    const vcam::Scene& scene = scene_->scene();
    std::vector<uint16_t> depth;
    ASSERT_TRUE(depthFrame(
        [&](const std::vector<uint16_t>& d) { return std::fabs(d[8 * 640 + 8] - scene.wallDistance) < 3.0f; },
        depth));
    std::vector<MxVector3f> world(640 * 480);
    ASSERT_EQ(Mx2_ConvertDepthFrameToWorldVector(handle_, 0, &frame_, world.data()), 0);

    const vcam::Pinhole p = vcam::Scene::pinholeFor(480);
    float wallMinX = 0, wallMaxX = 0, wallMinY = 0, wallMaxY = 0;
    int wall = 0;
    std::vector<int> boxes(scene.boxes.size());
    forFlatPixels(4, [&](int u, int v, float axial, float reflectivity) {
        const MxVector3f& w = world[std::size_t(v) * 640 + u];
        // Each point lies on its pixel's ray at the depth of what the pixel sees.
        EXPECT_NEAR(w.z, axial, 3.0f) << "pixel " << u << "," << v;
        EXPECT_NEAR(w.x, (u - p.cx) / p.fx * w.z, 0.5f) << "pixel " << u << "," << v;
        EXPECT_NEAR(w.y, (v - p.cy) / p.fy * w.z, 0.5f) << "pixel " << u << "," << v;
        if (axial == scene.wallDistance && reflectivity == scene.wallReflectivity) {
            ++wall;
            wallMinX = std::min(wallMinX, w.x);
            wallMaxX = std::max(wallMaxX, w.x);
            wallMinY = std::min(wallMinY, w.y);
            wallMaxY = std::max(wallMaxY, w.y);
        }
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i] += axial == scene.boxes[i].z0 && reflectivity == scene.boxes[i].reflectivity;
    });
    // The wall spans the view: from edge to edge it reaches 1500 * 320 / 520 mm to each side.
    EXPECT_GT(wall, 5000);
    EXPECT_LT(wallMinX, -850.0f);
    EXPECT_GT(wallMaxX, 850.0f);
    EXPECT_LT(wallMinY, -650.0f);
    EXPECT_NEAR(wallMaxY, scene.floorDepth, 15.0f) << "down to the floor (4 pixels are 12 mm there)";
    // The front faces of the two boxes in view (the third stands below the image).
    EXPECT_GT(boxes[0], 200);
    EXPECT_GT(boxes[1], 200);
}

}  // namespace
