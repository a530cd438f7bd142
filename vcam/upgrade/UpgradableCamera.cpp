/*
 * Joins a virtual camera to an upgrade personality made of a HID control device, a removable drive
 * and an UpgradeFlow. HID hooks on the camera's model and the control model turn certain reports
 * into events, or answer them from the flow. The events go onto a queue that one worker thread
 * drains, detaching and attaching devices outside the lock. The counters and the normal/upgrade
 * state are updated under the same mutex once each replug is done, and waiters are woken through
 * the condition variable.
 */
#include "UpgradableCamera.h"

#include <algorithm>
#include <chrono>

#include "morvex_api.h"

namespace vcam {

namespace {

constexpr uint8_t kGroupUpgrade = 24;
constexpr uint8_t kGroupWork = 18;
constexpr uint8_t kReboot = 8;

// Reads four bytes as a little-endian signed 32-bit value.
int32_t le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The control device is put on the same bus folder as the camera.
UsbHidOptions controlOptions(const std::string& busFolder) {
    UsbHidOptions o;
    o.busFolder = busFolder;
    o.friendlyName = "Morvex Upgrade";
    return o;
}

}  // namespace

UpgradableCamera::UpgradableCamera(const std::string& busFolder, int32_t deviceType,
                                   const std::string& serial, double fps, StreamSource* source)
    : camera(busFolder, deviceType, serial, fps, source),
      controlModel(DEVICE_HID_CONTROL, serial),
      control(controlModel, controlOptions(busFolder)),
      drive(busFolder, serial) {
    // The flow checks images under the drive's root. The hooks capture this and use the worker's
    // queue, so the worker is started last, once every member exists.
    flow.setDriveRoot(drive.Root());
    camera.model.SetHidHook(
        [this](const HidReport& r, std::optional<HidReport>*) { return OnCameraReport(r); });
    controlModel.SetHidHook(
        [this](const HidReport& r, std::optional<HidReport>* answer) { return OnControlReport(r, answer); });
    worker_ = std::thread([this] { Loop(); });
}

// The worker is stopped and joined first, so no replug can run while the hooks are removed and the
// devices leave the bus.
UpgradableCamera::~UpgradableCamera() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
    camera.model.SetHidHook(nullptr);
    controlModel.SetHidHook(nullptr);
    control.Detach();
    drive.Withdraw();
}

bool UpgradableCamera::OnCameraReport(const HidReport& r) {
    // {AA, 24, count, 1, state, ...}: state 1 sends the camera into its upgrade state. The camera's
    // own model still takes the command.
    if (r[0] == kHidMarker && r[1] == kGroupUpgrade && r[2] >= 2 && r[3] == 1 && r[4] == 1)
        Post(Event::EnterUpgrade);
    return false;
}

// A set report in the upgrade group carries the state in byte 4, the checksum in bytes 5 to 8 and
// the size in bytes 9 to 12, all little-endian, so its count must be at least 10.
bool UpgradableCamera::OnControlReport(const HidReport& r, std::optional<HidReport>* answer) {
    if (r[0] != kHidMarker) return false;
    const uint8_t group = r[1] & 0x7F;
    const bool get = (r[1] & kHidGetBit) != 0;
    if (group == kGroupUpgrade && !get && r[2] >= 10 && r[3] == 1) {
        flow.command(r[4], le32(&r[5]), le32(&r[9]));
        return true;
    }
    if (group == kGroupUpgrade && get && r[2] >= 1 && r[3] == 1) {
        const UpgradeFlow::Report now = flow.read();
        // Reading can trigger the flow's reboot fault. In that case no answer is given, and the
        // control device is taken off the bus by a DropOff event.
        if (flow.rebooted()) {
            Post(Event::DropOff);
            return true;  // gone before it could answer
        }
        HidReport reply{};
        reply[0] = kHidMarker;
        reply[1] = r[1];
        // The reply echoes the requested count, capped at the HID payload size, and carries the
        // flow's state and value.
        reply[2] = static_cast<uint8_t>(std::min<std::size_t>(r[2], kHidPayload));
        reply[3] = 1;
        reply[4] = now.state;
        reply[5] = now.value;
        *answer = reply;
        return true;
    }
    if (group == kGroupWork && !get && r[2] == 1 && r[3] == kReboot) {
        Post(Event::Reboot);
        return true;
    }
    // Any other report is left to the control model.
    return false;
}

void UpgradableCamera::Post(Event event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        // busy_ is set under the lock, at the moment of posting, so WaitNormal cannot return
        // before the worker has taken the event.
        busy_ = true;
    }
    changed_.notify_all();
}

void UpgradableCamera::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !events_.empty(); });
        if (stop_) return;
        const Event event = events_.front();
        events_.pop_front();
        // The upgrade state is read under the lock, but the plugging runs unlocked, so hooks
        // posting events and state queries are not blocked meanwhile. An EnterUpgrade while
        // already upgrading, or a Reboot or DropOff while normal, changes nothing.
        const bool upgrading = inUpgrade_;
        lock.unlock();
        if (event == Event::EnterUpgrade && !upgrading) {
            // A reboot into the upgrade personality: the camera's interfaces go, the control
            // device and the drive come.
            camera.device.Detach();
            if (camera.Hid() != nullptr) camera.Hid()->Detach();
            // Resetting the flow with state 1 clears any earlier announcement and progress before
            // the control device appears.
            flow.command(1, 0, 0);
            drive.Present();
            control.Attach();
        } else if ((event == Event::Reboot || event == Event::DropOff) && upgrading) {
            drive.Withdraw();
            control.Detach();
            camera.device.Attach();
            if (camera.Hid() != nullptr) {
                camera.Hid()->Attach();
                camera.Hid()->FollowUnplugOf(&camera.device);
            }
        }
        lock.lock();
        if (event == Event::EnterUpgrade && !upgrading) {
            inUpgrade_ = true;
            ++entered_;
        } else if (event != Event::EnterUpgrade && upgrading) {
            inUpgrade_ = false;
            ++returned_;
        }
        // busy_ stays set while further events are queued, so WaitNormal keeps waiting through a
        // chain of replugs.
        busy_ = !events_.empty();
        changed_.notify_all();
    }
}

// Returns false on timeout, and also when the queue has drained but the camera is still in its
// upgrade state.
bool UpgradableCamera::WaitNormal(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !busy_ && !inUpgrade_; });
}

bool UpgradableCamera::InUpgrade() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inUpgrade_;
}

int UpgradableCamera::Entered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
}

int UpgradableCamera::Returned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return returned_;
}

}  // namespace vcam
