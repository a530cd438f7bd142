// The firmware upgrade end to end: from the image file through Mx2_StartUpgradeFirmWare to the
// final status callback, against a virtual VEXA_K that reboots into its upgrade personality (HID
// control device and removable drive on the bus) and back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "morvex_api.h"
#include "support/TempBus.h"
#include "support/TempDir.h"
#include "upgrade/UpgradableCamera.h"

using namespace std::chrono;
using Pair = std::pair<int32_t, int32_t>;

namespace {

// What the status callback heard, and a wait for the last call.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Pair> calls;
} heard;

void onStatus(int32_t code, int32_t value) {
    {
        std::lock_guard<std::mutex> lock(heard.mutex);
        heard.calls.emplace_back(code, value);
    }
    heard.changed.notify_all();
}

// A firmware image newer than the camera's: a 512-byte head and a body.
std::vector<uint8_t> image() {
    std::vector<uint8_t> b(512 + 20000, 0);
    b[4] = 0xE8;  // 2024-04-01
    b[5] = 0x07;
    b[6] = 4;
    b[7] = 1;
    const uint32_t version = 40;
    std::memcpy(&b[45], &version, 4);
    b[50] = 2;
    uint32_t sum = 0;
    for (std::size_t i = 512; i < b.size(); ++i) {
        b[i] = uint8_t(i * 31 + 7);
        sum += uint32_t(int32_t(int8_t(b[i])));
    }
    const uint32_t size = uint32_t(b.size());
    std::memcpy(&b[51], &size, 4);
    std::memcpy(&b[55], &sum, 4);
    return b;
}

class UpgradeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        camera_ = std::make_unique<vcam::UpgradableCamera>(bus_.path(), VEXA_K, "SNUPG0001");
        ASSERT_EQ(camera_->camera.attachResult, 0);
        camera_->camera.model.Update([](vcam::CameraState& s) { s.firmwareVersion = "VX_20240315_V31"; });
        // The SDK's upgrade object polls every 5 ms instead of 100.
        ::setenv("MORVEX_UPGRADE_POLL_MS", "5", 1);
        ASSERT_EQ(Mx2_Initialize(), 0);
        ASSERT_TRUE(open());
        const std::vector<uint8_t> bytes = image();
        imagePath_ = files_.path() + "/Firmware.img";
        std::ofstream(imagePath_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::lock_guard<std::mutex> lock(heard.mutex);
        heard.calls.clear();
    }
    void TearDown() override {
        if (handle_ != nullptr) Mx2_CloseDevice(handle_);
        EXPECT_EQ(Mx2_Shutdown(), 0);
        ::unsetenv("MORVEX_UPGRADE_POLL_MS");
        camera_.reset();
    }

    // Opens the camera once it is counted and starts it (the session reads its firmware version).
    bool open() {
        if (handle_ != nullptr) Mx2_CloseDevice(handle_);
        handle_ = nullptr;
        uint32_t count = 0;
        for (const auto until = steady_clock::now() + seconds(5);
             count == 0 && steady_clock::now() < until;) {
            Mx2_GetDeviceCount(&count);
            if (count == 0) std::this_thread::sleep_for(milliseconds(10));
        }
        MxDeviceInfo info{};
        return count == 1 && Mx2_GetDeviceInfo(&info, 0) == 0 && Mx2_OpenDevice(info.uri, &handle_) == 0 &&
               Mx2_StartStream(handle_, 0) == 0;
    }

    // Waits for a callback with code 8 or a value of -1 (the end), or the time-out.
    std::vector<Pair> waitForTheEnd(milliseconds timeout) {
        std::unique_lock<std::mutex> lock(heard.mutex);
        heard.changed.wait_for(lock, timeout, [] {
            return !heard.calls.empty() && (heard.calls.back().first == 8 || heard.calls.back().second == -1);
        });
        return heard.calls;
    }

    TempBus bus_;
    TempDir files_;
    std::unique_ptr<vcam::UpgradableCamera> camera_;
    MxDeviceHandle handle_ = nullptr;
    std::string imagePath_;
};

}  // namespace

TEST_F(UpgradeRoad, FromTheImageFileToTheFinalCallback) {
    ASSERT_EQ(Mx2_SetUpgradeStatusCallback(handle_, 0, onStatus), MX_STATUS_OK);
    ASSERT_EQ(Mx2_StartUpgradeFirmWare(handle_, 0, imagePath_.c_str()), MX_STATUS_OK);
    const auto calls = waitForTheEnd(seconds(20));
    EXPECT_EQ(calls,
              (std::vector<Pair>{{4, 1}, {5, 30}, {5, 60}, {5, 90}, {5, 100}, {6, 1}, {7, 1}, {8, 1}}));
    // The camera took the image that was copied onto its drive, and is back as it was.
    EXPECT_TRUE(camera_->WaitNormal(seconds(5)));
    EXPECT_EQ(camera_->Entered(), 1);
    EXPECT_EQ(camera_->Returned(), 1);
    EXPECT_TRUE(camera_->camera.device.IsAttached());
    EXPECT_FALSE(camera_->drive.IsPresent());
}

TEST_F(UpgradeRoad, TheCamerasFaults) {
    struct Case {
        const char* what;
        vcam::UpgradeFlow::Faults faults;
        Pair last;
    };
    vcam::UpgradeFlow::Faults failCheck;
    failCheck.failCheck = true;
    vcam::UpgradeFlow::Faults stall;
    stall.stallAtState = 4;
    vcam::UpgradeFlow::Faults reboot;
    reboot.rebootAtState = 3;
    const Case cases[] = {
        {"the camera's check fails", failCheck, {4, -1}},
        {"a state that never comes", stall, {5, -1}},
        {"a reboot in the middle", reboot, {4, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(heard.mutex);
            heard.calls.clear();
        }
        camera_->flow.setFaults(c.faults);
        ASSERT_TRUE(camera_->WaitNormal(seconds(5)));
        ASSERT_TRUE(open());  // the camera that came back is a new device
        ASSERT_EQ(Mx2_SetUpgradeStatusCallback(handle_, 0, onStatus), MX_STATUS_OK);
        ASSERT_EQ(Mx2_StartUpgradeFirmWare(handle_, 0, imagePath_.c_str()), MX_STATUS_OK);
        const auto calls = waitForTheEnd(seconds(20));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.last);
        // However it ended, the camera is back in its normal state.
        EXPECT_TRUE(camera_->WaitNormal(seconds(10)));
        EXPECT_TRUE(camera_->camera.device.IsAttached());
    }
}
