// The virtual USB bus: a folder in which every attached USB interface is a Unix-domain socket
// named after its device path. Naming rules and folder helpers shared by hosts and devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class UsbInterface { Unknown, Video, Hid };

// $MORVEX_USB_BUS, else $XDG_RUNTIME_DIR/morvex-usb, else /tmp/morvex-usb-<uid>.
std::string usbBusFolder();
// The given folder, or usbBusFolder() when it is empty.
std::string resolveBusFolder(const std::string& folder);
// Creates the folder (and its parents) when missing. 0, or the errno of the failure.
int ensureBusFolder(const std::string& folder);

// A serial number usable in a device path: 1 to 32 characters of [A-Za-z0-9._-].
bool isValidSerial(const std::string& serial);
// "usb#vid_3a9c&pid_0101&mi_00#<serial>#video" (lower-case hexadecimal; "mi_02" and "#hid" for a
// HID interface). Empty when the serial is not valid.
std::string makeUsbDevicePath(uint16_t vid, uint16_t pid, const std::string& serial, UsbInterface iface);
// The interface a device path names: the "#video" / "#hid" suffix of the bus convention, or the
// interface-class GUID that ends a system device path.
UsbInterface usbInterfaceOf(const std::string& devicePath);
// The serial number of a bus device path: the part between its second and third '#'. Empty when
// the path has no such part. The interfaces of one device share it.
std::string usbSerialOf(const std::string& devicePath);

// A name that can stand for an attached device: not empty, no '/', not starting with '.'
// (names starting with '.' are a device's private names while it attaches).
bool isBusEntryName(const std::string& name);
// Names of the sockets on the bus, sorted; empty when the folder is missing.
std::vector<std::string> listBus(const std::string& folder);

}  // namespace host
