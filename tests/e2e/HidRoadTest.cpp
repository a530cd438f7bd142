// The HID road end to end through the exported functions: a virtual VEXA_K (video and HID
// interfaces, one serial number) on a temporary bus is counted, opened, streams depth and IR that
// match the scene, takes settings that travel over HID, and is unplugged while streaming.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "UsbRoad.h"
#include "protocol/ProtocolRecords.h"

using namespace std::chrono;

namespace {

class HidRoad : public UsbRoad {
protected:
    HidRoad() : UsbRoad(VEXA_K, "SN-HID-0001") {}

    // HID reports the camera saw since the last call, by group.
    int hidReports(uint32_t group) {
        int n = 0;
        for (const auto& t : camera_->model.TakeTransfers())
            n += t.hid && t.write && t.group == group ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(HidRoad, OpenStreamAndCheckDepthAndIrAgainstTheScene) {
    ASSERT_EQ(countDevices(), 1u);
    MxDeviceInfo info{};
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
    EXPECT_EQ(int{info.deviceType}, VEXA_K);
    EXPECT_EQ(std::string(info.uri), camera_->device.DevicePath());

    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    // Depth and IR: mode 100, set over HID. (The first serial-number read of the process also
    // sets it; an earlier test may have made that read.)
    ASSERT_EQ(Mx2_SetDataMode(handle, 0, 100), 0);
    EXPECT_EQ(camera_->model.Snapshot().dataMode, 100);
    for (const auto settled = steady_clock::now() + milliseconds(600); steady_clock::now() < settled;) {
        uint32_t mask = 0;
        Mx2_ReadNextFrame(handle, 0, &mask);
    }
    int32_t currentRange = -1;
    ASSERT_EQ(Mx2_GetDepthRange(handle, 0, &currentRange), 0);

    int depthChecked = 0, irSeen = 0;
    for (int tries = 0; (depthChecked < 5 || irSeen < 5) && tries < 2000; ++tries) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) != 0 || mask == 0) continue;
        MxFrame frame{};
        if (mask & MX_FRAME_READY_DEPTH) {
            ASSERT_EQ(Mx2_GetFrame(handle, 0, MxDepthFrame, &frame), 0);
            const int w = frame.width, h = frame.height;
            ASSERT_EQ(uint32_t{frame.dataLen}, uint32_t(w * h * 2));
            const int range = static_cast<int>(frame.depthRange);
            if (range != currentRange) continue;
            const auto* depth = reinterpret_cast<const uint16_t*>(frame.pFrameData);
            MxMeasuringRange limits{};
            ASSERT_EQ(Mx2_GetMeasuringRange(handle, 0, range, &limits), 0);
            const float effectiveMax = limits.effectiveMaxDepth[range % 3];
            const vcam::Pinhole pinhole = vcam::Scene::pinholeFor(h);
            for (int v = 60; v < 100; v += 10) {
                for (int u = w / 2 - 40; u < w / 2 + 40; u += 10) {
                    const float scene = scene_->scene().depthAt(float(u), float(v), pinhole);
                    const float expected = scene <= effectiveMax ? scene : 0.0f;
                    EXPECT_NEAR(depth[v * w + u], expected, 15.0f) << "pixel " << u << "," << v;
                }
            }
            ++depthChecked;
        }
        if (mask & MX_FRAME_READY_IR) {
            ASSERT_EQ(Mx2_GetFrame(handle, 0, MxIRFrame, &frame), 0);
            EXPECT_EQ(int{frame.width} * int{frame.height} * 2, int(frame.dataLen));
            const auto* ir = reinterpret_cast<const uint16_t*>(frame.pFrameData);
            uint32_t lit = 0;
            for (uint32_t i = 0; i < frame.dataLen / 2; i += 97)
                lit += ir[i] != 0 ? 1 : 0;
            EXPECT_GT(lit, 0u);  // an amplitude image, not an empty one
            ++irSeen;
        }
    }
    EXPECT_GE(depthChecked, 5);
    EXPECT_GE(irSeen, 5);
    EXPECT_EQ(Mx2_StopStream(handle, 0), 0);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
}

TEST_F(HidRoad, SettingsThatTravelOverHid) {
    ASSERT_EQ(countDevices(), 1u);
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    hidReports(0);

    // Colour exposure and gain, and the automatic exposure switch.
    ASSERT_EQ(Mx2_SetRgbExplosureTimeAndGain(handle, 0, 8.5f, 3.0f), 0);
    float exposure = 0, gain = 0;
    ASSERT_EQ(Mx2_GetRgbExplosureTimeAndGain(handle, 0, &exposure, &gain), 0);
    EXPECT_EQ(exposure, 8.5f);
    EXPECT_EQ(gain, 3.0f);
    ASSERT_EQ(Mx2_SetRgbAecEnabled(handle, 0, false), 0);
    EXPECT_EQ(camera_->model.Snapshot().rgbManualExposure, 1);
    ASSERT_EQ(Mx2_SetRgbAecEnabled(handle, 0, true), 0);
    EXPECT_EQ(camera_->model.Snapshot().rgbManualExposure, 0);
    EXPECT_GE(hidReports(21), 4);  // the stream's own exposure control may add weight matrices

    // The upgrade flag and state through the property functions.
    uint8_t supported = 0;
    int32_t size = 1;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyDevice18, &supported, &size), 0);
    EXPECT_EQ(supported, 1);
    camera_->model.Update([](vcam::CameraState& s) { s.upgradeReport = {3, 55, 0}; });
    UpgradeStateRecord state{};
    size = sizeof state;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyDevice19, &state, &size), 0);
    EXPECT_EQ(state.state, 3);
    EXPECT_EQ(state.value1, 55);
    const UpgradeStateRecord enter{1, 0x1234, 99};
    ASSERT_EQ(Mx2_SetProperty(handle, 0, MxPropertyDevice19, &enter, sizeof enter), 0);
    const auto commands = camera_->model.Snapshot().upgradeCommands;
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].state, 1);
    EXPECT_EQ(commands[0].value1, 0x1234);
    EXPECT_EQ(commands[0].value2, 99);
    EXPECT_EQ(hidReports(24), 3);

    // The data mode is the HID side's mode.
    const uint8_t mode = 101;
    ASSERT_EQ(Mx2_SetProperty(handle, 0, MxPropertyDataMode, &mode, 1), 0);
    EXPECT_EQ(camera_->model.Snapshot().dataMode, 101);
    uint8_t modeOut = 0;
    ASSERT_EQ(Mx2_GetDataMode(handle, 0, &modeOut), 0);
    EXPECT_EQ(modeOut, 101);
    const uint8_t unsupported = 2;
    EXPECT_NE(Mx2_SetProperty(handle, 0, MxPropertyDataMode, &unsupported, 1), 0);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
}

TEST_F(HidRoad, UnplugWhileStreaming) {
    ASSERT_EQ(countDevices(), 1u);
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    uint32_t seen = 0;
    for (int i = 0; i < 200 && (seen & MX_FRAME_READY_DEPTH) == 0; ++i) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) == 0) seen |= mask;
    }
    EXPECT_NE(seen & MX_FRAME_READY_DEPTH, 0u);

    camera_->device.Faults().unplugAfterFrames = camera_->device.SamplesSent() + 2;
    MxDeviceInfo info{};
    ASSERT_TRUE(eventually(
        [&] { return Mx2_GetDeviceInfo(&info, 0) == 0 && info.state == MX_DEVICE_STATE_UNCONNECTED; }));
    // Both interfaces left the bus: one device, one plug.
    ASSERT_TRUE(eventually([&] { return !camera_->hid->IsAttached(); }));
    uint32_t mask = 0;
    ASSERT_TRUE(eventually([&] { return Mx2_ReadNextFrame(handle, 0, &mask) != 0; }));
    // A HID-routed setting on the gone camera fails instead of hanging.
    const auto start = steady_clock::now();
    EXPECT_NE(Mx2_SetRgbExplosureTimeAndGain(handle, 0, 1.0f, 1.0f), 0);
    EXPECT_LT(steady_clock::now() - start, seconds(2));
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    uint32_t count = 5;
    Mx2_GetDeviceCount(&count);
    EXPECT_EQ(count, 0u);
}
