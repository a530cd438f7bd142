/*
 * Names and lists devices on the virtual USB bus. It picks the bus folder from the environment and
 * builds device paths of the form usb#vid_xxxx&pid_xxxx&mi_nn#serial#kind. It also parses such
 * paths, and system interface paths, into their interface kind and serial. listBus returns the
 * socket entries of the folder, filtered by the same name check used elsewhere.
 */
#include "UsbBus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "AppPaths.h"

namespace host {

namespace {
constexpr std::size_t kMaxSerial = 32;
constexpr std::size_t kMaxName = 255;

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}
}  // namespace

std::string usbBusFolder() {
    // Order of choice: MORVEX_USB_BUS when set and non-empty, then morvex-usb under an absolute
    // XDG_RUNTIME_DIR, then a per-user folder in /tmp; for example uid 1000 gives
    // /tmp/morvex-usb-1000.
    const char* bus = std::getenv("MORVEX_USB_BUS");
    if (bus != nullptr && bus[0] != '\0') return bus;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A runtime directory that is relative or empty is ignored.
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/morvex-usb";
    return "/tmp/morvex-usb-" + std::to_string(::getuid());
}

std::string resolveBusFolder(const std::string& folder) {
    return folder.empty() ? usbBusFolder() : folder;
}

int ensureBusFolder(const std::string& folder) {
    return createFolder(folder);
}

bool isValidSerial(const std::string& serial) {
    // 1 to 32 letters, digits, '.', '_' or '-', so a serial holds no '#' or '/' that would break
    // the path format.
    if (serial.empty() || serial.size() > kMaxSerial) return false;
    return std::all_of(serial.begin(), serial.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

std::string makeUsbDevicePath(uint16_t vid, uint16_t pid, const std::string& serial, UsbInterface iface) {
    if (!isValidSerial(serial) || iface == UsbInterface::Unknown) return {};
    const bool video = iface == UsbInterface::Video;
    char head[40];
    // Video is interface 0 and HID interface 2. For example, vid 0x3a9c, pid 0x101 and serial "A1"
    // as Hid give "usb#vid_3a9c&pid_0101&mi_02#A1#hid".
    std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x&mi_%02d#", vid, pid, video ? 0 : 2);
    return head + serial + (video ? "#video" : "#hid");
}

UsbInterface usbInterfaceOf(const std::string& devicePath) {
    // Video-capture and HID interface classes as a system path spells them.
    if (endsWithNoCase(devicePath, "#video") ||
        endsWithNoCase(devicePath, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global") ||
        endsWithNoCase(devicePath, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}")) {
        return UsbInterface::Video;
    }
    if (endsWithNoCase(devicePath, "#hid") ||
        endsWithNoCase(devicePath, "{4d1e55b2-f16f-11cf-88cb-001111000030}")) {
        return UsbInterface::Hid;
    }
    return UsbInterface::Unknown;
}

std::string usbSerialOf(const std::string& devicePath) {
    // The serial is the text between the second and third '#'; for example
    // "usb#vid_3a9c&pid_0101&mi_02#A1#hid" gives "A1". A path with fewer than three '#' gives an
    // empty serial.
    const auto first = devicePath.find('#');
    if (first == std::string::npos) return {};
    const auto second = devicePath.find('#', first + 1);
    if (second == std::string::npos) return {};
    const auto third = devicePath.find('#', second + 1);
    if (third == std::string::npos) return {};
    return devicePath.substr(second + 1, third - second - 1);
}

bool isBusEntryName(const std::string& name) {
    // At most 255 bytes, with no leading dot, which excludes "." and ".." and hidden entries, and
    // no '/'.
    return !name.empty() && name.size() <= kMaxName && name[0] != '.' && name.find('/') == std::string::npos;
}

std::vector<std::string> listBus(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isBusEntryName(name)) continue;
        struct stat st {};
        // Not following links: a symbolic link to a socket is not listed.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISSOCK(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    // Sorted because readdir returns entries in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace host
