// A network camera whose data channel is lost while its command channel and heartbeat carry on:
// the device is found lost, its reads and starts fail promptly, and a reopen recovers it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "NetCamera.h"
#include "support/TempBus.h"

using namespace std::chrono;

namespace {

bool listedAs(const std::string& uri, int32_t state, int timeoutMs) {
    return eventually([&] { return deviceStateOf(uri) == state; }, timeoutMs);
}

// Watches the list without pause until it shows uri lost, then reads at once: the status of that
// first read (0 when the list never showed the loss within timeoutMs).
int firstReadOnceListedLost(const std::string& uri, MxDeviceHandle handle, int timeoutMs) {
    for (const auto end = steady_clock::now() + milliseconds(timeoutMs); steady_clock::now() < end;) {
        if (deviceStateOf(uri) == MX_DEVICE_STATE_UNCONNECTED) {
            uint32_t mask = 0;
            const int rc = Mx2_ReadNextFrame(handle, 0, &mask);
            return mask == 0 ? rc : 0;
        }
        std::this_thread::yield();
    }
    return 0;
}

bool depthCame(MxDeviceHandle handle) {
    for (int i = 0; i < 300; ++i) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) == 0 && (mask & MX_FRAME_READY_DEPTH) != 0) return true;
    }
    return false;
}

class DataChannelLoss : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("MORVEX_NETWORK_DISCOVERY", "1", 1);
        ASSERT_EQ(Mx2_Initialize(), 0);
    }
    void TearDown() override {
        if (HasFailure()) std::system(("tail -n 60 $(find " + bus_.root() + " -name '*.txt') 1>&2").c_str());
        EXPECT_EQ(Mx2_Shutdown(), 0);
    }
    TempBus bus_;
};

}  // namespace

TEST_F(DataChannelLoss, ALostDataChannelIsALostDeviceAndAReopenRecovers) {
    // Each case: how the camera loses its data channel, and how it stops doing so.
    const struct {
        const char* name;
        std::function<void(vcam::NetworkFaults&)> lose;
        std::function<void(vcam::NetworkFaults&)> mend;
    } cases[] = {
        {"closed mid-frame", [](vcam::NetworkFaults& f) { f.closeMidFrame = true; },
         [](vcam::NetworkFaults& f) { f.closeMidFrame = false; }},
        {"oversize header", [](vcam::NetworkFaults& f) { f.oversizeMessageBytes = 100u << 20; },
         [](vcam::NetworkFaults& f) { f.oversizeMessageBytes = 0; }},
    };
    NetCamera camera(VEXA_P, "DATA0001");
    ASSERT_EQ(camera.startResult, 0);
    const std::string uri = "VEXA_P:DATA0001";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT, 5000));
        MxDeviceHandle handle = nullptr;
        ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
        ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
        ASSERT_TRUE(depthCame(handle));

        c.lose(camera.device.Faults());
        // The device is told before the list shows it lost: from that moment its reads fail as a
        // lost device's do, not as a read that found no frame yet.
        EXPECT_EQ(firstReadOnceListedLost(uri, handle, 4000), MX_STATUS_FAILED);
        c.mend(camera.device.Faults());
        // The camera still answers commands, but the start could confirm nothing: it fails at once.
        Mx2_StopStream(handle, 0);
        const auto started = steady_clock::now();
        EXPECT_NE(Mx2_StartStream(handle, 0), 0);
        EXPECT_LT(steady_clock::now() - started, milliseconds(1500));
        EXPECT_EQ(Mx2_CloseDevice(handle), 0);

        // Closed, the camera is listed again by discovery and opens with a new data channel.
        ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT, 5000));
        ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
        ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
        EXPECT_TRUE(depthCame(handle));
        EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    }
}
