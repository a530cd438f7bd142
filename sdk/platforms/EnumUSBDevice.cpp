/*
 * Keeps the bus's video interfaces whose parsed vendor and product id map to a device type and
 * whose path fits within kUriCapacity - 1 characters, logging each path it looks at.
 */
#include "EnumUSBDevice.h"

#include "UsbIds.h"
#include "device/LogCustom.h"
#include "device/types.h"
#include "host/VideoCapture.h"

std::vector<UsbDeviceRecord> EnumUSBDevice(const std::string& busFolder) {
    std::vector<UsbDeviceRecord> list;
    const auto paths = host::VideoCapture::Enumerate(busFolder);
    // A missing bus folder also ends here, since listBus returns an empty list for it.
    if (paths.empty()) {
        MX_LOG("TOF DEPTH SENSOR not found\n");
        return list;
    }
    for (const auto& path : paths) {
        MX_LOG("DevicePath:%s\n", path.c_str());
        const auto ids = ParseUsbDevicePath(path);
        if (!ids) continue;
        const auto type = LookupUsbDeviceType(ids->vid, ids->pid);
        if (!type) continue;
        // A path of kUriCapacity characters or more is skipped, so every path kept fits with its
        // terminator.
        if (path.size() >= kUriCapacity) {
            MX_LOG("DevicePath of %zu characters does not fit %zu.\n", path.size(), kUriCapacity - 1);
            continue;
        }
        list.push_back(UsbDeviceRecord{path, *type, kTransportDirectShow});
    }
    if (list.empty()) MX_LOG("TOF DEPTH SENSOR not found\n");
    return list;
}
