// USB cameras whose process dies (its link closes, its socket stays on the bus) and cameras
// started again at once on the same path, through the exported functions, against morvex-vcam
// running as a separate process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "morvex_api.h"
#include "support/TempBus.h"
#include "support/VcamProcess.h"

using namespace std::chrono;

namespace {

// One morvex-vcam process on the test's bus.
class Camera : public VcamProcess {
public:
    Camera(const std::string& bus, const char* model, const char* serial)
        : VcamProcess(MORVEX_VCAM_PROGRAM, bus, model, serial) {}
};

class CameraProcessLoss : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Mx2_Initialize(), 0); }
    void TearDown() override {
        if (HasFailure()) std::system(("tail -n 60 $(find " + bus_.root() + " -name '*.txt') 1>&2").c_str());
        EXPECT_EQ(Mx2_Shutdown(), 0);
    }

    static uint32_t count() {
        uint32_t n = 0;
        Mx2_GetDeviceCount(&n);
        return n;
    }
    // The state of the entry of uri, 0 when it is not listed.
    static int stateOf(const std::string& uri) {
        MxDeviceInfo info{};
        for (uint32_t i = 0; Mx2_GetDeviceInfo(&info, i) == 0; ++i) {
            if (uri == info.uri) return info.state;
        }
        return 0;
    }
    // The uri of the first listed camera once one is counted.
    static std::string firstCamera() {
        MxDeviceInfo info{};
        if (!eventually([] { return count() == 1; }, 5000) || Mx2_GetDeviceInfo(&info, 0) != 0) return {};
        return info.uri;
    }
    // Reads until every type in wanted came at least once (any type: 0) or the tries run out.
    static uint32_t readUntil(MxDeviceHandle handle, uint32_t wanted, int tries = 300) {
        uint32_t seen = 0;
        for (int i = 0; i < tries && (wanted == 0 ? seen == 0 : (seen & wanted) != wanted); ++i) {
            uint32_t mask = 0;
            if (Mx2_ReadNextFrame(handle, 0, &mask) == 0) seen |= mask;
        }
        return seen;
    }

    TempBus bus_;
};

}  // namespace

TEST_F(CameraProcessLoss, ACameraWhoseLinkClosesIsLostAndItsCallsFailWithoutSpinning) {
    Camera camera(bus_.path(), "VEXA_N", "DIE00001");
    ASSERT_TRUE(camera.running());
    const std::string uri = firstCamera();
    ASSERT_FALSE(uri.empty());
    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    ASSERT_NE(readUntil(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);

    camera.kill();
    ASSERT_TRUE(eventually([&] { return stateOf(uri) == MX_DEVICE_STATE_UNCONNECTED; }, 4000))
        << "a closed video link is a removal";
    EXPECT_EQ(count(), 0u);

    // Each failing read waits as a read for a frame does.
    const auto start = steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        uint32_t mask = 0;
        EXPECT_NE(Mx2_ReadNextFrame(handle, 0, &mask), 0);
        EXPECT_EQ(mask, 0u);
    }
    EXPECT_GE(steady_clock::now() - start, milliseconds(200));

    // A start the camera cannot answer fails at once instead of waiting out its confirmations.
    Mx2_StopStream(handle, 0);
    const auto started = steady_clock::now();
    EXPECT_NE(Mx2_StartStream(handle, 0), 0);
    EXPECT_LT(steady_clock::now() - started, milliseconds(1500));
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    EXPECT_EQ(stateOf(uri), 0);
}

// The camera is killed and started again on the same path; the removal raised for the killed one
// must not take the camera opened right after the restart.
TEST_F(CameraProcessLoss, ACameraStartedAgainAndOpenedAtOnceKeepsStreaming) {
    auto camera = std::make_unique<Camera>(bus_.path(), "VEXA_K", "AGAIN001");
    ASSERT_TRUE(camera->running());
    const std::string uri = firstCamera();
    ASSERT_FALSE(uri.empty());

    camera->kill();
    camera = std::make_unique<Camera>(bus_.path(), "VEXA_K", "AGAIN001");
    MxDeviceHandle handle = nullptr;
    ASSERT_TRUE(eventually([&] { return Mx2_OpenDevice(uri.c_str(), &handle) == 0; }, 5000));
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    EXPECT_NE(readUntil(handle, 0), 0u) << "frames come from the camera opened";
    // Past the removal and arrival of the restart, and a few link checks.
    const auto settled = steady_clock::now() + milliseconds(1500);
    while (steady_clock::now() < settled) readUntil(handle, 0, 1);
    EXPECT_EQ(stateOf(uri), MX_DEVICE_STATE_OPENED);
    EXPECT_NE(readUntil(handle, 0), 0u);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
}

// The single-device family after an open camera was lost and came back: the lost device, never
// closed, stays listed after the camera that came back, and opening index 0 again opens the latter.
TEST_F(CameraProcessLoss, AfterARePlugIndexZeroIsTheCameraThatCameBack) {
    auto camera = std::make_unique<Camera>(bus_.path(), "VEXA_N", "REPLUG01");
    ASSERT_TRUE(camera->running());
    const std::string uri = firstCamera();
    ASSERT_FALSE(uri.empty());
    ASSERT_EQ(MxOpenDevice(0), 0);

    camera->kill();
    ASSERT_TRUE(eventually([&] { return stateOf(uri) == MX_DEVICE_STATE_UNCONNECTED; }, 4000));
    camera = std::make_unique<Camera>(bus_.path(), "VEXA_N", "REPLUG01");
    ASSERT_TRUE(eventually([] { return count() == 1; }, 5000));

    MxDeviceInfo info{};
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, 0), 0);
    EXPECT_EQ(std::string(info.uri), uri);
    EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_PRESENT);
    ASSERT_EQ(MxOpenDevice(0), 0);
    ASSERT_EQ(MxStartFrame(0, 0), 0);
    bool frame = false;
    for (int i = 0; i < 300 && !frame; ++i) frame = MxReadNextFrame(0) == 0;
    EXPECT_TRUE(frame);
    EXPECT_EQ(MxStopFrame(0, 0), 0);
}
