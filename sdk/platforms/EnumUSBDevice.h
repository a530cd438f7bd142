// USB enumeration: the maker's cameras among the video-input devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UsbDeviceRecord {
    std::string devicePath;  // the whole path; at most kUriCapacity - 1 characters
    int32_t deviceType = 0;
    int32_t transportKind = 0;  // always kTransportDirectShow
};

// Lists the video-input devices of the bus (busFolder empty: the default bus) and returns those
// whose vendor and product id name a device type, in bus order.
std::vector<UsbDeviceRecord> EnumUSBDevice(const std::string& busFolder = {});
