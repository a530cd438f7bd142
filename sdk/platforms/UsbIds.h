// The maker's USB devices by vendor and product id, and the ids found in a device path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The device type of a vendor and product id pair; none when the pair is not one of ours.
std::optional<int32_t> LookupUsbDeviceType(uint16_t vid, uint16_t pid);

struct UsbPathIds {
    uint16_t vid = 0;
    uint16_t pid = 0;
};

// The ids of a device path: the four hexadecimal digits after "vid_" and after "pid_" (either
// case), wherever they stand. None when either is missing or not four hexadecimal digits.
std::optional<UsbPathIds> ParseUsbDevicePath(const std::string& devicePath);
