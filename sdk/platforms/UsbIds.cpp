/*
 * Maps USB vendor and product id pairs to device types by searching a fixed table, and pulls both
 * ids out of a device path by lowercasing the path and reading four hexadecimal digits after each
 * key.
 */
#include "UsbIds.h"

#include <algorithm>
#include <cctype>

#include "device/types.h"

namespace {

struct UsbIdRow {
    uint16_t vid;
    uint16_t pid;
    int32_t type;
};

// Searched in order; the first match wins.
constexpr UsbIdRow kUsbIds[] = {
    {kMakerVendorId, 0x0103, VEXA_K}, {kMakerVendorId, 0x0104, DEVICE_HID_CONTROL},
    {0x0C45, 0x1505, VEXA_L},         {kMakerVendorId, 0x0100, VEXA_M},
    {kMakerVendorId, 0x0101, VEXA_N}, {kMakerVendorId, 0x0105, VEXA_M},
};

// Only the first place key occurs is tried, and its next four characters are read most significant
// digit first: "vid_1a2b" gives 0x1A2B. A path that ends too soon, or a non-hex digit there, gives
// nothing even if a later occurrence would parse.
std::optional<uint16_t> hexAfter(const std::string& lower, const std::string& key) {
    const auto at = lower.find(key);
    if (at == std::string::npos || lower.size() < at + key.size() + 4) return std::nullopt;
    uint16_t value = 0;
    for (std::size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
        const char c = lower[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = static_cast<uint16_t>(value << 4 |
                                      (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10));
    }
    return value;
}

}  // namespace

std::optional<int32_t> LookupUsbDeviceType(uint16_t vid, uint16_t pid) {
    for (const auto& row : kUsbIds) {
        if (row.vid == vid && row.pid == pid) return row.type;
    }
    return std::nullopt;
}

std::optional<UsbPathIds> ParseUsbDevicePath(const std::string& devicePath) {
    std::string lower = devicePath;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto vid = hexAfter(lower, "vid_");
    const auto pid = hexAfter(lower, "pid_");
    if (!vid || !pid) return std::nullopt;
    return UsbPathIds{*vid, *pid};
}
