// The single-device family over the handle family: one camera, two cameras on one bus, and a camera
// that stops sending.
#include <chrono>
#include <cstring>

#include "ApiSupport.h"
#include "host/BusMessage.h"

namespace {
uint16_t cameraThreshold(TestCamera& c) {
    return c.camera.model.Snapshot().thresholdTimes10;
}

std::pair<int, int> cameraLens(TestCamera& c) {
    const auto lens = c.camera.model.Snapshot().lenses.at(2);
    return {lens[2] | lens[3] << 8, lens[4] | lens[5] << 8};
}

// How often the camera was told to stop its stream (a close stops it).
int streamStops(TestCamera& c) {
    int n = 0;
    for (uint8_t kind : c.camera.device.RequestJournal())
        n += kind == host::bus::kStreamStop;
    return n;
}

bool readFrames(int32_t deviceIndex) {
    for (int i = 0; i < 200; ++i) {
        MxFrame frame{};
        if (MxReadNextFrame(deviceIndex) == 0 && MxGetFrame(deviceIndex, MxDepthFrame, &frame) == 0) {
            return frame.pFrameData != nullptr && frame.width == 640;
        }
    }
    return false;
}
}  // namespace

TEST_F(ApiTest, SingleDeviceFamilyDrivesTheCameraOpenedLast) {
    // Without a status block the settings stand once sent (no waiting for large colour frames).
    camera_->stream.set(StatusSwitchStream::Status::None);
    ASSERT_EQ(MxInitialize(), 0);
    uint32_t count = 0;
    ASSERT_TRUE(eventually([&] { return MxGetDeviceCount(&count) == 0 && count == 1; }));
    EXPECT_EQ(MxStartFrame(0, MxDepthFrame), MX_STATUS_INVALID_HANDLE);

    markLog();
    EXPECT_EQ(MxOpenDevice(1), MX_STATUS_INTERNAL_ERROR);
    EXPECT_NE(logSince().find("deviceCount:1 is invalid."), std::string::npos);
    EXPECT_EQ(MxSetThreshold(0, 25), MX_STATUS_INVALID_HANDLE);

    ASSERT_EQ(MxOpenDevice(0), 0);
    EXPECT_EQ(MxReadNextFrame(0), MX_STATUS_FAILED);  // not started yet
    ASSERT_EQ(MxStartFrame(0, MxDepthFrame), 0);
    ASSERT_TRUE(readFrames(0));

    // Any index reaches the one camera.
    ASSERT_EQ(MxSetThreshold(5, 25), 0);
    EXPECT_EQ(cameraThreshold(*camera_), 250);
    uint16_t threshold = 0;
    ASSERT_EQ(MxGetThreshold(3, &threshold), 0);
    EXPECT_EQ(threshold, 250);
    ASSERT_EQ(MxSetPulseCount(321), 0);
    EXPECT_EQ(camera_->camera.model.Snapshot().pulse[0] | camera_->camera.model.Snapshot().pulse[1] << 8,
              321);

    // The frame mode chooses the colour resolution code.
    struct Mode {
        int32_t width, height;
        std::pair<int, int> camera;  // the lens the camera is sent
        int16_t code;
    } modes[] = {{1280, 720, {1280, 720}, 1},
                 {640, 480, {640, 360}, 2},
                 {1024, 768, {1920, 1080}, 0},
                 {640, 360, {640, 360}, 3}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.width);
        const MxFrameMode mode{MxPixelFormatBGR888, m.width, m.height, 30};
        ASSERT_EQ(MxSetFrameMode(0, MxRGBFrame, &mode), 0);
        EXPECT_EQ(cameraLens(*camera_), m.camera);
        int16_t code = -1;
        ASSERT_EQ(MxGetResolution(0, &code), 0);
        EXPECT_EQ(code, m.code);
    }

    // Filters: 0 the real-depth correction, 1 smoothing, anything else nothing (logged all the same).
    bool on = true;
    ASSERT_EQ(MxSetFilter(0, 1, false), 0);
    ASSERT_EQ(MxGetFilter(0, 1, &on), 0);
    EXPECT_FALSE(on);
    ASSERT_EQ(MxSetFilter(0, 0, true), 0);
    ASSERT_EQ(MxGetComputeRealDepthCorrectionEnabled(0, &on), 0);
    EXPECT_TRUE(on);
    markLog();
    EXPECT_EQ(MxSetFilter(0, 2, true), 0);
    EXPECT_NE(logSince().find("MxSetFilter]:is invalid"), std::string::npos);
    ASSERT_EQ(MxGetSmoothingFilterEnabled(0, &on), 0);
    EXPECT_FALSE(on);
    on = true;
    EXPECT_EQ(MxGetFilter(0, 7, &on), 0);
    EXPECT_TRUE(on);

    // Functions without an effect, and device identity that a USB camera does not serve.
    EXPECT_EQ(MxSetAudioRecordEnabled(0, true), 0);
    EXPECT_EQ(MxGetImu(0, nullptr), 0);
    EXPECT_EQ(MxGetImuWithParams(0, nullptr, nullptr), 0);
    EXPECT_EQ(MxSetMapping(0, true), MX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(MxMappingInitialize(0), MX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(MxMappingShutdown(0), MX_STATUS_NOT_SUPPORTED);
    char sn[16] = "SN";
    int32_t size = sizeof sn;
    EXPECT_EQ(MxSetDeviceSN(0, sn, 2), MX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(MxGetDeviceMACAddr(0, sn, &size), MX_STATUS_NOT_SUPPORTED);

    // A camera opened again is one device, and closing closes it, once.
    ASSERT_EQ(MxOpenDevice(0), 0);
    EXPECT_EQ(streamStops(*camera_), 0);
    EXPECT_EQ(MxCloseDevice(0), 0);
    EXPECT_EQ(MxStartFrame(0, MxDepthFrame), MX_STATUS_INVALID_HANDLE);
    MxDeviceInfo info{};
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
    EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_PRESENT);
    EXPECT_TRUE(eventually([&] { return camera_->camera.device.ConnectionCount() == 0u; }));
    EXPECT_EQ(MxCloseDevice(0), MX_STATUS_INVALID_HANDLE);
    EXPECT_EQ(MxCloseDevice(3), MX_STATUS_INVALID_HANDLE);
    EXPECT_EQ(MxShutdown(), 0);
    EXPECT_EQ(streamStops(*camera_), 1);
    ASSERT_EQ(Mx2_GetDeviceCount(&count), 0);  // a new manager: the camera is present again
    EXPECT_EQ(MxSetThreshold(0, 25), MX_STATUS_INVALID_HANDLE);
}

TEST_F(ApiTest, TwoCamerasEachByItsIndex) {
    TestCamera second(bus_.path(), VEXA_N, "SN-API-0002");
    ASSERT_EQ(second.camera.attachResult, 0);
    ASSERT_EQ(countDevices(2), 2u);

    // Which camera each index lists.
    TestCamera* byIndex[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        MxDeviceInfo info{};
        ASSERT_EQ(Mx2_GetDeviceInfo(&info, i), 0);
        byIndex[i] = std::string(info.uri).find("SN-API-0002") != std::string::npos ? &second : camera_.get();
    }
    ASSERT_NE(byIndex[0], byIndex[1]);

    ASSERT_EQ(MxOpenDevice(0), 0);
    ASSERT_EQ(MxOpenDevice(1), 0);
    ASSERT_EQ(MxStartFrame(0, MxDepthFrame), 0);
    ASSERT_EQ(MxStartFrame(1, MxDepthFrame), 0);
    ASSERT_TRUE(readFrames(0));
    ASSERT_TRUE(readFrames(1));

    ASSERT_EQ(MxSetThreshold(0, 30), 0);
    ASSERT_EQ(MxSetThreshold(1, 40), 0);
    EXPECT_EQ(cameraThreshold(*byIndex[0]), 300);
    EXPECT_EQ(cameraThreshold(*byIndex[1]), 400);
    // An index that was never opened reaches the camera opened last.
    ASSERT_EQ(MxSetThreshold(6, 50), 0);
    EXPECT_EQ(cameraThreshold(*byIndex[1]), 500);
    EXPECT_EQ(cameraThreshold(*byIndex[0]), 300);

    // Both stream side by side.
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(readFrames(0));
        EXPECT_TRUE(readFrames(1));
    }

    // Closing index 0 closes its camera and leaves index 1 its own; index 0 falls back to that one
    // as the camera opened last.
    EXPECT_EQ(MxCloseDevice(0), 0);
    EXPECT_EQ(streamStops(*byIndex[0]), 1);
    EXPECT_EQ(streamStops(*byIndex[1]), 0);
    ASSERT_EQ(MxSetThreshold(1, 45), 0);
    EXPECT_EQ(cameraThreshold(*byIndex[1]), 450);
    ASSERT_EQ(MxSetThreshold(0, 35), 0);
    EXPECT_EQ(cameraThreshold(*byIndex[1]), 350);
    EXPECT_EQ(cameraThreshold(*byIndex[0]), 300);
    // Closing the camera opened last leaves nothing to fall back on.
    EXPECT_EQ(MxCloseDevice(1), 0);
    EXPECT_EQ(MxSetThreshold(0, 36), MX_STATUS_INVALID_HANDLE);
    EXPECT_EQ(MxSetThreshold(1, 46), MX_STATUS_INVALID_HANDLE);
    for (uint32_t i = 0; i < 2; ++i) {
        MxDeviceInfo info{};
        ASSERT_EQ(Mx2_GetDeviceInfo(&info, i), 0);
        EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_PRESENT);
    }
    EXPECT_EQ(MxShutdown(), 0);
    EXPECT_EQ(streamStops(*byIndex[0]), 1);
    EXPECT_EQ(streamStops(*byIndex[1]), 1);
    ASSERT_EQ(Mx2_Initialize(), 0);  // the fixture shuts down once more
}

// A camera that stops sending: once the frames it sent before are through, each single-device read
// says -11 (nothing new within its wait) and no frame is fresh, with synchronised reading as without;
// the handle family keeps its own answer (its mask says that nothing came). When the camera sends
// again, reads give 0 and the frames.
struct HeldCase {
    const char* name;
    bool synchronised;
    int handleStatus;  // Mx2_ReadNextFrame while nothing comes
};
class HeldStream : public ApiTest, public ::testing::WithParamInterface<HeldCase> {};
TEST_P(HeldStream, ReadsSayNothingCameAndFramesComeBackWithTheStream) {
    const HeldCase& c = GetParam();
    camera_->stream.set(StatusSwitchStream::Status::None);
    ASSERT_EQ(MxInitialize(), 0);
    ASSERT_EQ(countDevices(), 1u);
    ASSERT_EQ(MxOpenDevice(0), 0);
    ASSERT_EQ(MxStartFrame(0, MxDepthFrame), 0);
    ASSERT_EQ(MxSetSynchronizeEnabled(0, c.synchronised), 0);  // after the first start, which sets it
    MxDeviceInfo info{};
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(info.uri, &handle), 0);  // the same device
    ASSERT_TRUE(readFrames(0));
    uint32_t mask = 0;
    EXPECT_TRUE(eventually([&] {
        mask = 0;
        return Mx2_ReadNextFrame(handle, 0, &mask) == 0 && (mask & MX_FRAME_READY_DEPTH) != 0;
    }));

    camera_->stream.hold(true);
    // The frames sent before the hold go through first; then a whole second brings nothing.
    auto lastFrame = std::chrono::steady_clock::now();
    const auto deadline = lastFrame + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() - lastFrame < std::chrono::seconds(1) &&
           std::chrono::steady_clock::now() < deadline) {
        if (MxReadNextFrame(0) == 0) lastFrame = std::chrono::steady_clock::now();
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << c.name << ": reads kept saying a frame came";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MxReadNextFrame(0), MX_STATUS_FRAME_READ_FAILED) << c.name;
        MxFrame frame{};
        EXPECT_EQ(MxGetFrame(0, MxDepthFrame, &frame), MX_STATUS_NO_DATA) << c.name;
        EXPECT_TRUE(frame.pFrameData == nullptr);
        EXPECT_EQ(MxGetFrame(0, MxIRFrame, &frame), MX_STATUS_NO_DATA) << c.name;
        mask = 0;
        EXPECT_EQ(Mx2_ReadNextFrame(handle, 0, &mask), c.handleStatus) << c.name;
        EXPECT_EQ(mask, 0u) << c.name;
    }

    camera_->stream.hold(false);
    EXPECT_TRUE(readFrames(0)) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Reading, HeldStream,
                         ::testing::Values(HeldCase{"synchronised", true, MX_STATUS_OK},
                                           HeldCase{"unsynchronised", false, MX_STATUS_FRAME_READ_FAILED}),
                         [](const auto& info) { return std::string(info.param.name); });
