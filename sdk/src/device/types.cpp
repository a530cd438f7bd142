/*
 * Fills the device and session descriptions. It provides a fixed-field text copier and SessionInfo
 * copies that log an out-of-range link type. The DeviceInfo constructor picks one default session
 * per model: from a table of USB models, from the MIPI case, or none for the network models, whose
 * sessions come from discovery. toPublic flattens a DeviceInfo into the public record.
 */
#include "types.h"

#include <cstring>

#include "LogCustom.h"

void copyText(char* dest, std::size_t capacity, const std::string& text) {
    if (capacity == 0) return;
    // Copies at most capacity - 1 bytes and zeroes the rest. "hello" into 4 gives "hel" and a
    // terminator, and the tail of a longer field is always cleared.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(dest, text.data(), n);
    std::memset(dest + n, 0, capacity - n);
}

namespace {
bool validLinkType(int32_t linkType) {
    return linkType >= kLinkUsb && linkType <= kLinkMipi;
}
}  // namespace

SessionInfo::SessionInfo(const SessionInfo& other)
    : linkType(other.linkType),
      usb(other.usb),
      network(other.network),
      mipi(other.mipi),
      featureFlags(other.featureFlags),
      supportModes(other.supportModes),
      deviceType(other.deviceType),
      orientation(other.orientation) {
    // The copy is made even when the link type is outside 1 to 3; only a log line marks it.
    if (!validLinkType(linkType)) MX_LOG("linkType:%d is invalid.\n", linkType);
}

SessionInfo& SessionInfo::operator=(const SessionInfo& other) {
    // Self-assignment returns at once, before the check, so it logs nothing.
    if (this == &other) return *this;
    if (!validLinkType(other.linkType)) MX_LOG("linkType:%d is invalid.\n", other.linkType);
    linkType = other.linkType;
    usb = other.usb;
    network = other.network;
    mipi = other.mipi;
    featureFlags = other.featureFlags;
    supportModes = other.supportModes;
    deviceType = other.deviceType;
    orientation = other.orientation;
    return *this;
}

void SessionInfo::setDevicePath(const std::string& path) {
    copyText(usb.devicePath, sizeof usb.devicePath, path);
}

namespace {
struct TypeDefaults {
    int32_t type;
    uint16_t vid;
    uint16_t pid;
    int32_t featureFlags;
    std::vector<int32_t> modes;
    int16_t orientation;
};

const std::vector<TypeDefaults>& usbDefaults() {
    static const std::vector<TypeDefaults> table = {
        {DEVICE_HID_CONTROL, kMakerVendorId, 0x0104, 0, {}, 0},
        {VEXA_K, kMakerVendorId, 0x0103, 1, {100, 101, 102}, 0},
        {VEXA_L, 0x0C45, 0x1505, 7, {10}, 0},
        {VEXA_M, kMakerVendorId, 0x0100, 0, {200, 201, 2, 5, 6}, -1},
        {VEXA_N, kMakerVendorId, 0x0101, 25, {0, 1, 2, 5, 6, 7, 10, 11, 12}, -1},
    };
    return table;
}
}  // namespace

DeviceInfo::DeviceInfo(int32_t type) : deviceType(type) {
    for (const auto& d : usbDefaults()) {
        // The first table entry of the type gives exactly one USB session with its ids, flags,
        // modes and orientation; later entries are not looked at.
        if (d.type != type) continue;
        SessionInfo s;
        s.linkType = kLinkUsb;
        s.usb.vid = d.vid;
        s.usb.pid = d.pid;
        s.featureFlags = d.featureFlags;
        s.supportModes = d.modes;
        s.deviceType = type;
        s.orientation = d.orientation;
        sessions.push_back(std::move(s));
        return;
    }
    switch (type) {
        case VEXA_MIPI: {
            SessionInfo s;
            s.linkType = kLinkMipi;
            s.featureFlags = 1;
            s.supportModes = {200, 201, 2};
            s.deviceType = type;
            sessions.push_back(std::move(s));
            MX_LOG("VEXA_MIPI\n");
            MX_LOG("pSessionInfo:%p\n", static_cast<const void*>(sessions.data()));
            MX_LOG("pSupportModeList:%p\n", static_cast<const void*>(sessions[0].supportModes.data()));
            break;
        }
        case VEXA_P:
        case VEXA_Plite:
            break;  // the network discovery fills the sessions
        // An unknown type is logged, and the entry keeps no sessions.
        default:
            MX_LOG("devicetype:%d is invalid\n", type);
            break;
    }
}

void DeviceInfo::setUri(const std::string& text) {
    copyText(uri, sizeof uri, text);
}

MxDeviceInfo DeviceInfo::toPublic() const {
    MxDeviceInfo out{};
    out.sessionCount = sessionCount();
    out.deviceType = deviceType;
    std::memcpy(out.uri, uri, sizeof out.uri);
    // The uri's last byte is set to zero so the public copy is always terminated. The three text
    // fields are copied byte for byte as they are.
    out.uri[sizeof out.uri - 1] = '\0';
    std::memcpy(out.text1, text1, sizeof out.text1);
    std::memcpy(out.text2, text2, sizeof out.text2);
    std::memcpy(out.text3, text3, sizeof out.text3);
    out.value16 = value16;
    out.state = state;
    return out;
}
