/*
 * Turns bus notifications from host::DeviceNotify into DeviceChangeEvent calls on a Notifier.
 * Initialize stores the notifier and starts watching only once. Each change then goes through
 * OnDeviceChange, which keeps only the maker's video interfaces and HID control interface and
 * classifies them. The base Notifier accepts every event and does nothing with it.
 */
#include "DeviceDetect.h"

#include "UsbIds.h"
#include "device/LogCustom.h"
#include "device/types.h"
#include "host/UsbBus.h"

bool DeviceDetect::Notifier::OnDeviceChange(const DeviceChangeEvent&) {
    return true;
}

DeviceDetect::DeviceDetect(std::string busFolder) : notify_(std::move(busFolder)) {}

DeviceDetect::~DeviceDetect() {
    MX_LOG("\n");
    notify_.Stop();
}

bool DeviceDetect::Initialize(Notifier* notifier) {
    // The notifier is stored before the check, so a repeated Initialize replaces it even when
    // watching has already started.
    notifier_.store(notifier);
    std::lock_guard<std::mutex> lock(initMutex_);
    if (watching_) {
        MX_LOG(" MessageWindow has been created.\n\n");
        return true;
    }
    const int rc = notify_.Start([this](const host::DeviceNotify::Change& change) {
        OnDeviceChange(change.removed, change.devicePath);
    });
    if (rc != 0) {
        MX_LOG("Failed to register for device notifications.\n");
        return false;
    }
    watching_ = true;
    return true;
}

bool DeviceDetect::OnDeviceChange(bool removed, const std::string& devicePath) {
    DeviceChangeEvent event;
    event.removed = removed ? 1 : 0;
    event.devicePath = devicePath;
    const auto ids = ParseUsbDevicePath(devicePath);
    if (ids) {
        event.vid = ids->vid;
        event.pid = ids->pid;
    }
    // Paths that do not parse, or that name another vendor, are dropped without a log line.
    if (!ids || ids->vid != kMakerVendorId) return true;
    const auto iface = host::usbInterfaceOf(devicePath);
    if (iface == host::UsbInterface::Video) {
        event.kind = kChangeVideo;
    } else if (iface == host::UsbInterface::Hid && ids->pid == 0x0104) {
        event.kind = kChangeHidControl;
    } else {
        MX_LOG("messageType:%04x devicePath:%s\n", event.removed, devicePath.c_str());
        return true;
    }
    // The notifier is loaded afresh for each change, and while it is null, changes are dropped.
    Notifier* notifier = notifier_.load();
    if (notifier != nullptr) notifier->OnDeviceChange(event);
    return true;
}
