// How the device manager learns about cameras: USB enumeration and hot-plug, network discovery
// and the firmware-upgrade object's interest in the HID control interface.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platforms/DeviceDetect.h"
#include "platforms/EnumUSBDevice.h"

class BaseDevice;
class DeviceInfo;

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

// The sources the manager uses; a missing piece is a feature this host does not offer.
struct DeviceSources {
    std::unique_ptr<UsbSource> usb;
    std::unique_ptr<NetworkDiscovery> network;
    std::unique_ptr<UpgradeHooks> upgrade;
    // Builds the device object of a list entry being opened; empty: a BaseDevice of the entry.
    std::function<std::shared_ptr<BaseDevice>(const DeviceInfo&)> makeDevice;
};

// USB through the virtual USB bus (busFolder empty: the default bus).
std::unique_ptr<UsbSource> makeBusUsbSource(const std::string& busFolder = {});

// The sources of this host: the virtual USB bus, network discovery (unless
// MORVEX_NETWORK_DISCOVERY is "0") and the firmware upgrade.
DeviceSources makeHostDeviceSources();
