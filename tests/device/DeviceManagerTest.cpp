// The device manager's own rules, driven by a scripted USB source and scripted device objects:
// rescans while nothing is counted, hot-plug arrival and removal, opening, closing and the
// camera that is unplugged while open and plugged back in.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "device/BaseDevice.h"
#include "device/DeviceManager.h"

namespace {

constexpr int32_t kVexaNProduct = 0x0101;

// What the scripted source lists and what the next opens answer.
struct Script {
    std::mutex mutex;
    std::vector<UsbDeviceRecord> attached;
    int enumerations = 0;
    std::deque<int> openResults;  // the results of the next opens; 0 once used up
    int opens = 0;
    UsbSource::Handler handler;

    int nextOpenResult() {
        std::lock_guard<std::mutex> lock(mutex);
        ++opens;
        if (openResults.empty()) return 0;
        const int rc = openResults.front();
        openResults.pop_front();
        return rc;
    }
};

class ScriptedUsb : public UsbSource {
public:
    explicit ScriptedUsb(Script& script) : script_(script) {}
    std::vector<UsbDeviceRecord> enumerate() override {
        std::lock_guard<std::mutex> lock(script_.mutex);
        ++script_.enumerations;
        return script_.attached;
    }
    bool watch(Handler handler) override {
        std::lock_guard<std::mutex> lock(script_.mutex);
        script_.handler = std::move(handler);
        return true;
    }
    void unwatch() override {
        std::lock_guard<std::mutex> lock(script_.mutex);
        script_.handler = nullptr;
    }

private:
    Script& script_;
};

// A device without sessions whose open answers what the script says.
class ScriptedDevice : public BaseDevice {
public:
    ScriptedDevice(const DeviceInfo& info, Script& script)
        : BaseDevice(withoutSessions(info)), script_(script) {}
    int OpenSessions() override { return script_.nextOpenResult(); }

private:
    static DeviceInfo withoutSessions(DeviceInfo info) {
        info.sessions.clear();
        return info;
    }
    Script& script_;
};

const std::string kPath = "usb#vid_3a9c&pid_0101#SN-DM-1";
const std::string kOtherPath = "usb#vid_3a9c&pid_0101#SN-DM-2";

UsbDeviceRecord record(const std::string& path) {
    UsbDeviceRecord r;
    r.devicePath = path;
    r.deviceType = VEXA_N;
    r.transportKind = kTransportDirectShow;
    return r;
}

class DeviceManagerRules : public ::testing::Test {
protected:
    void SetUp() override { makeManager(); }

    void makeManager() {
        DeviceSources sources;
        sources.usb = std::make_unique<ScriptedUsb>(script_);
        sources.makeDevice = [this](const DeviceInfo& info) {
            return std::make_shared<ScriptedDevice>(info, script_);
        };
        manager_ = std::make_unique<DeviceManager>(std::move(sources));
    }

    int enumerations() {
        std::lock_guard<std::mutex> lock(script_.mutex);
        return script_.enumerations;
    }
    void attach(const std::string& path) {
        std::lock_guard<std::mutex> lock(script_.mutex);
        script_.attached.push_back(record(path));
    }
    // A hot-plug event as the source delivers it.
    void plug(const std::string& path, bool removed) {
        DeviceChangeEvent e;
        e.removed = removed ? 1 : 0;
        e.kind = kChangeVideo;
        e.vid = kMakerVendorId;
        e.pid = kVexaNProduct;
        e.devicePath = path;
        UsbSource::Handler handler;
        {
            std::lock_guard<std::mutex> lock(script_.mutex);
            handler = script_.handler;
        }
        ASSERT_TRUE(handler);
        EXPECT_TRUE(handler(e));
    }
    std::vector<MxDeviceInfo> entries() {
        std::vector<MxDeviceInfo> out;
        for (uint32_t i = 0;; ++i) {
            MxDeviceInfo info{};
            if (manager_->GetDeviceInfo(&info, i) != 0) break;
            out.push_back(info);
        }
        return out;
    }
    std::vector<int> states() {
        std::vector<int> out;
        for (const auto& e : entries())
            out.push_back(static_cast<int>(e.state));
        return out;
    }

    Script script_;
    std::unique_ptr<DeviceManager> manager_;
};

}  // namespace

TEST_F(DeviceManagerRules, RescansOnEachCountUntilTheFirstNonZeroOne) {
    EXPECT_EQ(enumerations(), 1);  // the construction's enumeration
    // Each step: a camera attached before it?, the count, the enumerations so far.
    const struct {
        bool attachBefore;
        uint32_t count;
        int enumerations;
    } steps[] = {
        {false, 0, 2},                 // nothing attached: every count rescans
        {false, 0, 3}, {true, 0, 4},   // the rescan finds the camera; it is counted by the next call
        {false, 1, 4}, {false, 1, 4},  // counted once: no rescan for the rest of the manager's life
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].attachBefore) attach(kPath);
        EXPECT_EQ(manager_->GetDeviceCount(), steps[i].count) << "step " << i;
        EXPECT_EQ(enumerations(), steps[i].enumerations) << "step " << i;
    }
    plug(kPath, true);
    EXPECT_EQ(manager_->GetDeviceCount(), 0u);
    EXPECT_EQ(manager_->GetDeviceCount(), 0u);
    EXPECT_EQ(enumerations(), 4) << "the rescan stays off once a camera was counted";
}

TEST_F(DeviceManagerRules, RemovingAnUnopenedCameraDeletesItsEntry) {
    plug(kPath, false);
    plug(kOtherPath, false);
    plug(kPath, false);  // a second arrival of a listed camera adds nothing
    ASSERT_EQ(entries().size(), 2u);
    plug(kPath, true);
    const auto left = entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::string(left[0].uri), kOtherPath);
    EXPECT_EQ(manager_->GetDeviceCount(), 1u);
}

TEST_F(DeviceManagerRules, RemovingAnOpenCameraKeepsItsEntryUntilTheClose) {
    plug(kPath, false);
    auto device = manager_->OpenDevice(kPath.c_str());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(manager_->OpenDevice(kPath.c_str()), device) << "opening twice gives the same device";
    plug(kPath, true);
    EXPECT_EQ(states(), (std::vector<int>{MX_DEVICE_STATE_UNCONNECTED}));
    EXPECT_EQ(manager_->GetDeviceCount(), 0u);
    EXPECT_EQ(manager_->OpenDevice(kPath.c_str()), nullptr) << "an entry in state 1 cannot be opened";
    EXPECT_EQ(manager_->FindOpenDevice(device.get()), device);
    manager_->CloseDevice(device);
    EXPECT_TRUE(entries().empty());
}

TEST_F(DeviceManagerRules, AFailedOpenIsRetriedByTheNextOpen) {
    script_.openResults = {-1, -2};
    plug(kPath, false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(manager_->OpenDevice(kPath.c_str()), nullptr) << attempt;
        EXPECT_EQ(states(), (std::vector<int>{MX_DEVICE_STATE_PRESENT})) << attempt;
    }
    auto device = manager_->OpenDevice(kPath.c_str());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(script_.opens, 3) << "each open after a failure builds and opens the device again";
    EXPECT_EQ(states(), (std::vector<int>{MX_DEVICE_STATE_OPENED}));
    manager_->CloseDevice(device);
    EXPECT_EQ(states(), (std::vector<int>{MX_DEVICE_STATE_PRESENT}));
}

TEST_F(DeviceManagerRules, ACameraPluggedBackInWhileOpenIsListedAgain) {
    plug(kPath, false);
    auto lost = manager_->OpenDevice(kPath.c_str());
    ASSERT_NE(lost, nullptr);
    plug(kPath, true);
    plug(kPath, false);
    // The entry of the lost device waits for its close; the camera itself is present again, and
    // it is the one at index 0: an index below the count reaches a counted camera.
    EXPECT_EQ(states(), (std::vector<int>{MX_DEVICE_STATE_PRESENT, MX_DEVICE_STATE_UNCONNECTED}));
    EXPECT_EQ(manager_->GetDeviceCount(), 1u);

    // The state-1 entry is passed over: the same uri opens the camera plugged back in.
    auto fresh = manager_->OpenDevice(kPath.c_str());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, lost);
    manager_->CloseDevice(fresh);

    manager_->CloseDevice(lost);
    const auto left = entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::string(left[0].uri), kPath);
    EXPECT_EQ(int{left[0].state}, MX_DEVICE_STATE_PRESENT);
    EXPECT_EQ(manager_->GetDeviceCount(), 1u);

    // Unplugged again, the camera's live entry goes; nothing of the old one is left.
    plug(kPath, true);
    EXPECT_TRUE(entries().empty());
}

TEST_F(DeviceManagerRules, ACameraPluggedBackInBeforeACountIsFoundByTheRescanToo) {
    plug(kPath, false);
    auto lost = manager_->OpenDevice(kPath.c_str());
    ASSERT_NE(lost, nullptr);
    plug(kPath, true);
    // Hot-plug missed the return; the first rescan lists the camera beside its lost entry.
    attach(kPath);
    EXPECT_EQ(manager_->GetDeviceCount(), 0u);
    EXPECT_EQ(manager_->GetDeviceCount(), 1u);
    manager_->CloseDevice(lost);
    EXPECT_EQ(states(), (std::vector<int>{MX_DEVICE_STATE_PRESENT}));
}
