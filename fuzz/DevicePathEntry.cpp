#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "device/PathTools.h"
#include "device/types.h"
#include "host/BusSocket.h"
#include "host/DriveTable.h"
#include "host/UsbBus.h"
#include "platforms/EnumUSBDevice.h"
#include "platforms/UsbIds.h"

namespace morvexfuzz {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// What a name says of itself: its ids, interface and serial number; a device path written from
// them reads back as the same.
void readName(const std::string& name) {
    const std::optional<UsbPathIds> ids = ParseUsbDevicePath(name);
    if (ids) LookupUsbDeviceType(ids->vid, ids->pid);
    const host::UsbInterface iface = host::usbInterfaceOf(name);
    const std::string serial = host::usbSerialOf(name);
    host::isUsbDrivePath(name);
    if (!ids || !host::isValidSerial(serial)) return;
    const std::string drive = host::makeUsbDrivePath(ids->vid, ids->pid, serial);
    check(host::isUsbDrivePath(drive) && host::usbSerialOf(drive) == serial, "a drive path reads back");
    if (iface == host::UsbInterface::Unknown) return;
    const std::string again = host::makeUsbDevicePath(ids->vid, ids->pid, serial, iface);
    const std::optional<UsbPathIds> back = ParseUsbDevicePath(again);
    check(back && back->vid == ids->vid && back->pid == ids->pid, "a device path's ids read back");
    check(host::usbSerialOf(again) == serial && host::usbInterfaceOf(again) == iface,
          "a device path's serial number and interface read back");
}

// The name as a file path, as the configuration and the log take their folders.
void readAsFilePath(const std::string& name) {
    const std::string base = fileBaseName(name.c_str());
    check(base.size() <= name.size() && name.compare(name.size() - base.size(), base.size(), base) == 0 &&
              std::none_of(base.begin(), base.end(), isSeparator),
          "a base name ends the path and holds no separator");
    const std::string folder = getDirectory(name);
    check(name.compare(0, folder.size(), folder) == 0, "a folder starts its path");
    for (const std::string& base : {std::string("/opt/morvex/lib"), std::string("C:\\morvex\\lib\\")}) {
        const std::string resolved = resolvePath(name, base);
        check(resolved.empty() || isAbsolutePath(resolved), "a path resolved against a folder is absolute");
    }
    const std::string normal = normalizePath("/" + name, '/');
    check(normal.find('\\') == std::string::npos, "a normal path has one separator");
    if (normal.empty()) return;
    const std::string ends = normal + "/";
    check(normal[0] == '/' && ends.find("/../") == std::string::npos,
          "a normal absolute path stays absolute and climbs no folder");
}

}  // namespace

// Names of devices on a bus: the input cut at its zero bytes (no name holds one). Each name is read
// for what it says of itself and as a file path; every name that can stand on the bus is attached
// as a socket, and the USB enumeration lists exactly the attached video interfaces whose ids name a
// device type and whose path fits the device description, in bus order.
int devicePath(const uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    static TempFolder bus;
    if (bus.path().empty()) return 0;
    std::vector<std::string> names;
    const char* text = reinterpret_cast<const char*>(data);
    for (std::size_t at = 0; at <= size && names.size() < 16;) {
        const std::size_t end = std::find(text + at, text + size, '\0') - text;
        names.emplace_back(text + at, end - at);
        at = end + 1;
    }

    std::vector<host::UniqueFd> sockets;
    std::vector<std::string> attached;
    for (const std::string& name : names) {
        readName(name);
        readAsFilePath(name);
        if (!host::isBusEntryName(name)) continue;
        const int fd = host::listenBusSocket(bus.path(), name);
        if (fd < 0) continue;
        sockets.emplace_back(fd);
        attached.push_back(name);
    }

    std::vector<std::string> want;
    for (const std::string& name : attached) {
        if (host::usbInterfaceOf(name) != host::UsbInterface::Video || name.size() >= kUriCapacity) continue;
        const std::optional<UsbPathIds> ids = ParseUsbDevicePath(name);
        if (ids && LookupUsbDeviceType(ids->vid, ids->pid)) want.push_back(name);
    }
    std::sort(want.begin(), want.end());
    const std::vector<UsbDeviceRecord> listed = EnumUSBDevice(bus.path());
    check(listed.size() == want.size(), "every attached camera listed, nothing else");
    for (std::size_t i = 0; i < listed.size() && i < want.size(); ++i) {
        check(listed[i].devicePath == want[i], "the cameras in bus order");
        const std::optional<UsbPathIds> ids = ParseUsbDevicePath(want[i]);
        check(ids && listed[i].deviceType == LookupUsbDeviceType(ids->vid, ids->pid),
              "a camera's type by its ids");
    }

    sockets.clear();
    for (const std::string& name : attached)
        ::unlink((bus.path() + "/" + name).c_str());
    return 0;
}

}  // namespace morvexfuzz
