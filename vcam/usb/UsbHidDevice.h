// The camera's HID interface on the virtual USB bus: answers the host's output reports from the
// camera model with input reports. A VEXA_K camera attaches it beside its video interface (one
// serial number, one model); the HID-only control device attaches it alone.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BusPort.h"
#include "device/StoppableThread.h"
#include "host/BusMessage.h"
#include "model/AnswerQueue.h"
#include "model/HidResponder.h"

namespace vcam {

class CameraModel;
class UsbCameraDevice;

// Faults of the HID side; each can be switched while the device runs.
struct HidFaults {
    // Output reports are acknowledged but never answered.
    std::atomic<bool> muteReplies{false};
    // Answers go out this many milliseconds after their request.
    std::atomic<uint32_t> replyDelayMs{0};
    // An answer to another command goes out before the right one.
    std::atomic<bool> otherReplyFirst{false};
    // An input report of the device's own (no marker, as inertial data) goes out before each answer.
    std::atomic<bool> strayReportFirst{false};
    // The answer's count byte claims 255 payload bytes.
    std::atomic<bool> overCount{false};
    // Output reports are refused at the bus level (the host's write fails).
    std::atomic<bool> refuseReports{false};
    // Answers dropped, sent twice, late for one command or out of order.
    AnswerFaults answers;
};

struct UsbHidOptions {
    std::string busFolder;  // empty: the default bus
    std::string friendlyName = "Morvex HID";
};

class UsbHidDevice {
public:
    static constexpr uint16_t kUsagePage = 0xFF00;  // vendor-defined
    static constexpr uint16_t kUsage = 0x0001;

    // The model must outlive the device.
    UsbHidDevice(CameraModel& model, UsbHidOptions options);
    ~UsbHidDevice();
    UsbHidDevice(const UsbHidDevice&) = delete;
    UsbHidDevice& operator=(const UsbHidDevice&) = delete;

    // 0, or -errno (-EEXIST when a live device has the same path).
    int Attach();
    void Detach();
    bool IsAttached() const { return port_.Attached(); }
    // The device leaves the bus when video does (one plug for both interfaces). video must
    // outlive this device, or be unset (null) first.
    void FollowUnplugOf(const UsbCameraDevice* video);

    const std::string& DevicePath() const { return devicePath_; }
    const host::bus::Description& Describe() const { return description_; }
    HidFaults& Faults() { return faults_; }
    std::size_t ConnectionCount() const;
    // Output reports served so far.
    uint32_t ReportsServed() const { return reports_.load(); }

    // For the connections.
    CameraModel& Model() { return model_; }
    void OnReport() { reports_.fetch_add(1); }

private:
    class Listener;
    class Connection;
    void ListenLoop(const std::function<bool()>& running);

    CameraModel& model_;
    const std::string folder_;
    std::string devicePath_;
    host::bus::Description description_;
    HidFaults faults_;
    BusPort port_;
    std::atomic<const UsbCameraDevice*> follow_{nullptr};
    std::atomic<uint32_t> reports_{0};

    std::mutex attachMutex_;
    std::unique_ptr<Listener> listener_;
    mutable std::mutex connectionsMutex_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace vcam
