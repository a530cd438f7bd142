// The main USB road end to end through the exported functions, against a virtual VEXA_N.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "UsbRoad.h"

using namespace std::chrono;

namespace {

// Fixes the camera as a VEXA_N with its own serial; UsbRoad's SetUp puts that virtual camera on a
// temporary bus streaming the scene and initialises the SDK, and its TearDown shuts the SDK down,
// so each test starts with exactly one listed device.
class MainRoad : public UsbRoad {
protected:
    MainRoad() : UsbRoad(VEXA_N, "SN-E2E-0001") {}
};

}  // namespace

// Walks one device through its whole life: listed as PRESENT, OPENED once a handle exists,
// streaming and reading 100 frame sets, then PRESENT again after stop and close.
TEST_F(MainRoad, InitialiseOpenStreamAndReadFrames) {
    ASSERT_EQ(countDevices(), 1u);
    MxDeviceInfo info{};
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
    EXPECT_EQ(int{info.deviceType}, VEXA_N);
    EXPECT_EQ(int{info.sessionCount}, 1);
    EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_PRESENT);
    // The listed uri is the path the virtual device put on the bus, which is what Mx2_OpenDevice
    // is then given.
    EXPECT_EQ(std::string(info.uri), camera_->device.DevicePath());

    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(info.uri, &handle), 0);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
    EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_OPENED);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);

    // Frames decoded while the range change of the first start settles carry the old range and
    // are not compared with the scene.
    int32_t currentRange = -1;
    // Read after the start, so it is the range the frames to be compared must carry; frames taken
    // with any other range are skipped below.
    ASSERT_EQ(Mx2_GetDepthRange(handle, 0, &currentRange), 0);
    // Buffers the camera sent before the change are still on their way for a moment.
    for (const auto settled = steady_clock::now() + milliseconds(600); steady_clock::now() < settled;) {
        uint32_t mask = 0;
        Mx2_ReadNextFrame(handle, 0, &mask);
    }

    const vcam::Pinhole pinhole = vcam::Scene::pinholeFor(480);
    int sets = 0, depthChecked = 0;
    uint32_t seen = 0;
    // Only reads that succeed with a non-empty mask count as sets; the 2000 tries cap the loop if
    // the stream stalls, and the check after the loop then fails on sets.
    for (int tries = 0; sets < 100 && tries < 2000; ++tries) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) != 0 || mask == 0) continue;
        ++sets;
        seen |= mask;
        MxFrame frame{};
        if (mask & MX_FRAME_READY_DEPTH) {
            ASSERT_EQ(Mx2_GetFrame(handle, 0, MxDepthFrame, &frame), 0);
            const int w = frame.width, h = frame.height;
            ASSERT_EQ(w, 640);
            ASSERT_EQ(h, 480);
            ASSERT_EQ(uint32_t{frame.dataLen}, 640u * 480u * 2u);
            const auto* depth = reinterpret_cast<const uint16_t*>(frame.pFrameData);
            const int range = static_cast<int>(frame.depthRange);
            // This continue also skips the IR and RGB checks of the same set, though the set was
            // already counted.
            if (range != currentRange) continue;
            MxMeasuringRange limits{};
            ASSERT_EQ(Mx2_GetMeasuringRange(handle, 0, range, &limits), 0);
            // The range is folded into the three entries of effectiveMaxDepth, e.g. range 1 reads
            // entry 1 and range 4 would read entry 1 as well.
            const float effectiveMax = limits.effectiveMaxDepth[range % 3];
            // A patch of the wall above the boxes: flat, well inside the frame. What lies beyond
            // the range the frame was taken with is no data.
            for (int v = 60; v < 100; v += 10) {
                for (int u = 280; u < 360; u += 10) {
                    const float scene =
                        scene_->scene().depthAt(static_cast<float>(u), static_cast<float>(v), pinhole);
                    // A pixel whose scene depth lies past the limit must read 0, e.g. a scene
                    // depth of 1500 against a limit of 1200 expects 0; both cases allow 15 mm.
                    const float expected = scene <= effectiveMax ? scene : 0.0f;
                    EXPECT_NEAR(depth[v * w + u], expected, 15.0f)
                        << "pixel " << u << "," << v << " range " << range;
                }
            }
            ++depthChecked;
            // A second fetch of the same type after one read gives MX_STATUS_NO_DATA, so each
            // decoded frame is handed out only once.
            EXPECT_EQ(Mx2_GetFrame(handle, 0, MxDepthFrame, &frame), MX_STATUS_NO_DATA);  // once per read
        }
        if (mask & MX_FRAME_READY_IR) {
            ASSERT_EQ(Mx2_GetFrame(handle, 0, MxIRFrame, &frame), 0);
            // IR frames carry 2 bytes per pixel; RGB frames below carry 3 and must match the size
            // the frame mode reports.
            EXPECT_EQ(int{frame.width} * int{frame.height} * 2, int(frame.dataLen));
        }
        if (mask & MX_FRAME_READY_RGB) {
            ASSERT_EQ(Mx2_GetFrame(handle, 0, MxRGBFrame, &frame), 0);
            EXPECT_EQ(int{frame.width} * int{frame.height} * 3, int(frame.dataLen));
            MxFrameMode mode{};
            ASSERT_EQ(Mx2_GetFrameMode(handle, 0, MxRGBFrame, &mode), 0);
            EXPECT_EQ(int{frame.width}, mode.resolutionWidth);
            EXPECT_EQ(int{frame.height}, mode.resolutionHeight);
        }
    }
    EXPECT_EQ(sets, 100);
    EXPECT_GT(depthChecked, 0);
    // Over the 100 sets each of the three frame types arrived at least once, not necessarily
    // together.
    EXPECT_EQ(seen & (MX_FRAME_READY_DEPTH | MX_FRAME_READY_IR | MX_FRAME_READY_RGB),
              uint32_t{MX_FRAME_READY_DEPTH | MX_FRAME_READY_IR | MX_FRAME_READY_RGB});

    EXPECT_EQ(Mx2_StopStream(handle, 0), 0);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
    EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_PRESENT);
}

// Every call in cases must reject a null, an unknown or a wrong-session handle with
// MX_STATUS_INVALID_HANDLE before it looks at its other arguments, which are bad on purpose (null
// mask, null frame, unknown format).
TEST_F(MainRoad, HandleChecksComeFirst) {
    ASSERT_EQ(countDevices(), 1u);
    uint32_t mask = 0;
    MxFrame frame{};
    struct Case {
        const char* what;
        int (*call)(MxDeviceHandle, int);
    } cases[] = {
        {"start", [](MxDeviceHandle h, int s) { return Mx2_StartStream(h, s); }},
        {"read null mask", [](MxDeviceHandle h, int s) { return Mx2_ReadNextFrame(h, s, nullptr); }},
        {"get null frame", [](MxDeviceHandle h, int s) { return Mx2_GetFrame(h, s, MxDepthFrame, nullptr); }},
        {"bad pixel format",
         [](MxDeviceHandle h, int s) {
             return Mx2_SetColorPixelFormat(h, s, static_cast<MxPixelFormat>(7));
         }},
    };
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    // A pointer value that was not obtained from Mx2_OpenDevice.
    const MxDeviceHandle unknown = reinterpret_cast<MxDeviceHandle>(uintptr_t{0x7777});
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(nullptr, 0), MX_STATUS_INVALID_HANDLE) << c.what;
        EXPECT_EQ(c.call(unknown, 0), MX_STATUS_INVALID_HANDLE) << c.what;
        // A valid handle with session 5 is reported as a handle error, not an argument error.
        EXPECT_EQ(c.call(handle, 5), MX_STATUS_INVALID_HANDLE) << c.what;  // no such session
    }
    // With a good handle the read fails with MX_STATUS_FAILED because Mx2_StartStream was not
    // called yet.
    EXPECT_EQ(Mx2_ReadNextFrame(handle, 0, &mask), MX_STATUS_FAILED);  // not streaming yet
    // Two frame types outside the known ones are rejected differently: 2 as an invalid argument, 8
    // as no data.
    EXPECT_EQ(Mx2_GetFrame(handle, 0, static_cast<MxFrameType>(2), &frame), MX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(Mx2_GetFrame(handle, 0, static_cast<MxFrameType>(8), &frame), MX_STATUS_NO_DATA);
    EXPECT_EQ(Mx2_SetColorPixelFormat(handle, 0, MxPixelFormatRGB888), 0);

    // A device opened twice is one device, closed once; every handle to it is then stale, and
    // closing a stale or unknown handle names no device.
    MxDeviceHandle second = openFirst();
    ASSERT_NE(second, nullptr);
    // Closing through the first handle invalidates the second as well, since both name the same
    // device.
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    EXPECT_EQ(Mx2_StartStream(handle, 0), MX_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Mx2_StartStream(second, 0), MX_STATUS_INVALID_HANDLE);
    const struct {
        const char* what;
        MxDeviceHandle handle;
        int expected;
    } closes[] = {
        {"device closed through another handle", second, MX_STATUS_INVALID_HANDLE},
        {"handle closed before", handle, MX_STATUS_INVALID_HANDLE},
        {"handle never opened", unknown, MX_STATUS_INVALID_HANDLE},
        {"null handle", nullptr, MX_STATUS_NOT_SUPPORTED},
    };
    // Unlike the other cases, a null handle to Mx2_CloseDevice gives MX_STATUS_NOT_SUPPORTED.
    for (const auto& c : closes)
        EXPECT_EQ(Mx2_CloseDevice(c.handle), c.expected) << c.what;
    EXPECT_EQ(Mx2_GetDeviceCount(nullptr), MX_STATUS_NULL_POINTER);

    // Preset to a non-null value so that the check below proves a failed open writes nullptr back.
    MxDeviceHandle none = reinterpret_cast<MxDeviceHandle>(uintptr_t{1});
    EXPECT_EQ(Mx2_OpenDevice("no-such-uri", &none), MX_STATUS_INTERNAL_ERROR);
    EXPECT_EQ(none, nullptr);
    MxDeviceInfo info{};
    // With one device, index 1 is past the list and fails with MX_STATUS_INTERNAL_ERROR.
    EXPECT_EQ(Mx2_GetDeviceInfo(&info, 1), MX_STATUS_INTERNAL_ERROR);
}

// While a handle stays open the unplugged camera is still listed as UNCONNECTED, reads on it fail,
// and the count already drops to 0; after the close it attaches again and streams under a new
// handle.
TEST_F(MainRoad, UnplugWhileStreamingThenPlugBack) {
    ASSERT_EQ(countDevices(), 1u);
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    EXPECT_NE(readUntil(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);

    camera_->device.Detach();
    MxDeviceInfo info{};
    ASSERT_TRUE(eventually(
        [&] { return Mx2_GetDeviceInfo(&info, 0) == 0 && info.state == MX_DEVICE_STATE_UNCONNECTED; }));
    uint32_t mask = 0;
    ASSERT_TRUE(eventually([&] { return Mx2_ReadNextFrame(handle, 0, &mask) != 0; }));
    // Preset to 5 so that reading 0 proves the call wrote the count.
    uint32_t count = 5;
    Mx2_GetDeviceCount(&count);
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(Mx2_CloseDevice(handle), 0);  // the entry of the gone camera goes with the close
    ASSERT_EQ(camera_->device.Attach(), 0);
    ASSERT_TRUE(eventually([&] {
        uint32_t n = 0;
        Mx2_GetDeviceCount(&n);
        return n == 1;
    }));
    handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    EXPECT_NE(readUntil(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);
}

// Here the camera is back on the bus before the old handle is closed; closing the lost device must
// not drop the listing of the camera that returned.
TEST_F(MainRoad, PluggedBackInBeforeTheCloseIsListedAgain) {
    ASSERT_EQ(countDevices(), 1u);
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    EXPECT_NE(readUntil(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);

    camera_->device.Detach();
    MxDeviceInfo info{};
    ASSERT_TRUE(eventually(
        [&] { return Mx2_GetDeviceInfo(&info, 0) == 0 && info.state == MX_DEVICE_STATE_UNCONNECTED; }));
    ASSERT_EQ(camera_->device.Attach(), 0);
    auto counted = [] {
        uint32_t n = 0;
        Mx2_GetDeviceCount(&n);
        return n;
    };
    ASSERT_TRUE(eventually([&] { return counted() == 1; }));
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    EXPECT_EQ(counted(), 1u) << "the camera is listed after the close of its lost device";

    handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    EXPECT_NE(readUntil(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);
}

TEST_F(MainRoad, ShutdownWithAStreamingDeviceIsClean) {
    ASSERT_EQ(countDevices(), 1u);
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    // The result is ignored; 20 tries only give the stream time to run before the shut-down.
    readUntil(handle, MX_FRAME_READY_DEPTH, 20);
    EXPECT_EQ(Mx2_Shutdown(), 0);
    EXPECT_EQ(Mx2_StartStream(handle, 0), MX_STATUS_INVALID_HANDLE);  // stale after shut-down
    ASSERT_EQ(Mx2_Initialize(), 0);                                   // TearDown shuts down again
}

// The fixture has already initialised the SDK; a second call succeeds and the camera is still
// counted once, not twice.
TEST_F(MainRoad, SecondInitialiseKeepsOneManager) {
    ASSERT_EQ(Mx2_Initialize(), 0);
    EXPECT_EQ(countDevices(), 1u);
}

// TakeTransfers hands over and clears the transfers seen so far, so each call of firmwareReads
// counts only those since the previous call.
TEST_F(MainRoad, TheFirstStartOfEachOpenInitialisesTheDeviceOnce) {
    ASSERT_EQ(countDevices(), 1u);
    // Identity reads select with a write to group 19 whose first byte is 0x13 (firmware version).
    auto firmwareReads = [this] {
        int n = 0;
        for (const auto& t : camera_->model.TakeTransfers()) {
            if (t.write && t.group == 19 && t.block[0] == 0x13) ++n;
        }
        return n;
    };
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    // Discards the transfers of the open, so the count below covers the starts alone.
    firmwareReads();
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    ASSERT_EQ(Mx2_StopStream(handle, 0), 0);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    // The stop and second start add no firmware read: one over both starts of the same open.
    EXPECT_EQ(firmwareReads(), 1);
    ASSERT_EQ(Mx2_CloseDevice(handle), 0);

    handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    // A new open after the close reads the firmware version again on its first start.
    EXPECT_EQ(firmwareReads(), 1);
}
