// A virtual camera that can be upgraded. Told over its HID interface to enter its upgrade state,
// it reboots into its upgrade personality: its video and HID interfaces leave the bus, and the
// HID-only control device (same serial number) and its removable drive appear. The control device
// answers the upgrade commands from UpgradeFlow (the camera's check of the image the host copied
// onto the drive, then its states). Told to reboot, the drive and the control device go and the
// camera comes back as it was. The plugging happens on a thread of its own, never on a connection.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "UpgradeFlow.h"
#include "UsbDrive.h"
#include "model/CameraModel.h"
#include "usb/UsbHidDevice.h"
#include "usb/VirtualUsbCamera.h"

namespace vcam {

class UpgradableCamera {
public:
    // deviceType: a model with a HID interface (VEXA_K); source as VirtualUsbCamera's.
    UpgradableCamera(const std::string& busFolder, int32_t deviceType, const std::string& serial,
                     double fps = 30.0, StreamSource* source = nullptr);
    ~UpgradableCamera();
    UpgradableCamera(const UpgradableCamera&) = delete;
    UpgradableCamera& operator=(const UpgradableCamera&) = delete;

    // Waits (up to timeout) until the camera has no replug pending; true when it is back in its
    // normal state.
    bool WaitNormal(std::chrono::milliseconds timeout);
    bool InUpgrade() const;
    // Times the camera went into its upgrade state, and came back from it.
    int Entered() const;
    int Returned() const;

    VirtualUsbCamera camera;
    CameraModel controlModel;
    UsbHidDevice control;
    UsbDrive drive;
    UpgradeFlow flow;

private:
    enum class Event { EnterUpgrade, Reboot, DropOff };
    bool OnCameraReport(const HidReport& report);
    bool OnControlReport(const HidReport& report, std::optional<HidReport>* answer);
    void Post(Event event);
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
    bool stop_ = false;
    bool inUpgrade_ = false;
    bool busy_ = false;
    int entered_ = 0;
    int returned_ = 0;
    std::thread worker_;
};

}  // namespace vcam
