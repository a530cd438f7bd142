// The SDK's device and session descriptions and the per-model defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morvex_api.h"

class BaseSession;
class BaseDevice;

constexpr uint16_t kMakerVendorId = 0x3A9C;

enum LinkType : int32_t { kLinkUsb = 1, kLinkNetwork = 2, kLinkMipi = 3 };
enum TransportKind : int32_t { kTransportNone = 0, kTransportDirectShow = 2 };

constexpr std::size_t kDevicePathCapacity = 260;
constexpr std::size_t kUriCapacity = 256;

struct UsbLink {
    uint16_t vid = 0;
    uint16_t pid = 0;
    char devicePath[kDevicePathCapacity] = {};
    int32_t transportKind = kTransportNone;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    BaseSession* pOwnerSession = nullptr;  // the session built from this description
};

struct NetworkLink {
    uint8_t ip[4] = {};
    uint16_t cmdPort = 0;
    uint16_t dataPort = 0;
};

// One independently streaming sensor head of a camera.
struct SessionInfo {
    int32_t linkType = 0;
    UsbLink usb;          // linkType 1
    NetworkLink network;  // linkType 2
    int32_t mipi = 0;     // linkType 3
    int32_t featureFlags = 0;
    std::vector<int32_t> supportModes;  // data modes the session accepts
    int32_t deviceType = 0;
    int16_t orientation = -1;

    SessionInfo() = default;
    SessionInfo(const SessionInfo& other);
    SessionInfo& operator=(const SessionInfo& other);
    SessionInfo(SessionInfo&&) = default;
    SessionInfo& operator=(SessionInfo&&) = default;

    void setDevicePath(const std::string& path);
};

// A camera known to the device manager.
class DeviceInfo {
public:
    explicit DeviceInfo(int32_t deviceType);
    DeviceInfo(const DeviceInfo&) = default;
    DeviceInfo& operator=(const DeviceInfo&) = default;
    virtual ~DeviceInfo() = default;

    int32_t sessionCount() const { return static_cast<int32_t>(sessions.size()); }
    void setUri(const std::string& text);
    // Flat public copy.
    MxDeviceInfo toPublic() const;

    std::vector<SessionInfo> sessions;
    int32_t deviceType = 0;
    char uri[kUriCapacity] = {};
    char text1[16] = {};
    char text2[16] = {};
    char text3[16] = {};
    uint16_t value16 = 0;
    int32_t state = MX_DEVICE_STATE_PRESENT;
    std::shared_ptr<BaseDevice> pDevice;  // the open device, while it is open
    int32_t missCount = 0;
    uint64_t listId = 0;  // names the entry in the device manager's list (0: not given yet)

    // What the list knows of the camera beyond its state; not part of the public record.
    bool cameraGone = false;   // it left (a removal, a network camera no longer heard), not back since
    bool cameBack = false;     // it arrived again while this entry's device was open
    bool lossClaimed = false;  // the device was found lost; the state shows it once it was told
    int32_t heartbeatMisses = 0;  // heartbeats of the open device missed in a row
    // Lost: no longer stands for a camera that can be opened.
    bool lost() const { return lossClaimed || state == MX_DEVICE_STATE_UNCONNECTED; }
};

// Copies text into a fixed character field, always zero-terminated, cut to fit.
void copyText(char* dest, std::size_t capacity, const std::string& text);
