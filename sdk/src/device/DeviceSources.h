// How the device manager learns about cameras: USB enumeration and hot-plug, network discovery
// and the firmware-upgrade object's interest in the HID control interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DeviceInfo;

// One recognised USB video device.
struct UsbDeviceRecord {
    std::string devicePath;
    int32_t deviceType = 0;
    int32_t transportKind = 2;
};

// A device arrival or removal.
struct DeviceChangeEvent {
    int32_t removed = 0;  // 0 arrival, 1 removal
    int32_t kind = 0;     // 0 camera video interface, 1 HID control interface
    int32_t vid = 0;
    int32_t pid = 0;
    std::string devicePath;
};

// Device type of a USB vendor and product id; kNoDeviceType when the pair is not one of ours.
constexpr int32_t kNoDeviceType = -1;
int32_t lookupUsbDeviceType(uint16_t vid, uint16_t pid);

class UsbSource {
public:
    using Handler = std::function<bool(const DeviceChangeEvent&)>;
    virtual ~UsbSource() = default;
    virtual std::vector<UsbDeviceRecord> enumerate() = 0;
    // Starts delivering hot-plug events to the handler (on a thread of the source); false when
    // hot-plug detection is unavailable.
    virtual bool watch(Handler handler) = 0;
    // Stops delivering events; no handler call runs after it returns.
    virtual void unwatch() = 0;
};

// Network camera discovery, driven by the manager's thread.
class NetworkDiscovery {
public:
    virtual ~NetworkDiscovery() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Merges what was heard into the device list; called with the device-list lock held.
    virtual void UpdateDeviceListInfo(std::vector<std::unique_ptr<DeviceInfo>>& list) = 0;
};

// The firmware-upgrade object's part in device management.
class UpgradeHooks {
public:
    virtual ~UpgradeHooks() = default;
    // Start-up check: reboots a HID control device left in upgrade mode.
    virtual void OnManagerStart() = 0;
    // The camera's HID upgrade interface arrived.
    virtual void OnHidArrival(const DeviceChangeEvent& event) = 0;
};

// The sources the SDK uses on this host; each piece is replaced in tests.
struct DeviceSources {
    std::unique_ptr<UsbSource> usb;
    std::unique_ptr<NetworkDiscovery> network;
    std::unique_ptr<UpgradeHooks> upgrade;
};

// The sources of this host (the virtual USB bus; discovery and upgrade where available).
DeviceSources makeHostDeviceSources();
