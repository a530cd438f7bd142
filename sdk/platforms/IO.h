// The transport interface under the command protocols: open, close, stream start and stop, one
// command exchange and one raw-data read. Every operation returns 0 for success and a negative
// value for failure unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "device/types.h"

// Open record of the video transport.
struct VideoOpenRecord {
    int32_t width = 1920;
    int32_t height = 1080;
    char devicePath[kDevicePathCapacity] = {};
    uint8_t h264 = 0;  // 0: ask for MJPG, else H264
    uint8_t reserved[2] = {};
};

// Open argument of the HID transport.
struct HidOpenArgument {
    HidOpenArgument(uint16_t vendor = 0, uint16_t product = 0, std::string serialNumber = {})
        : vid(vendor), pid(product), serial(std::move(serialNumber)) {}

    uint16_t vid;
    uint16_t pid;
    // Not empty: only the HID interface of the device with this serial number is opened, so the
    // HID side of a camera is never taken from another camera with the same ids.
    std::string serial;
};

using IOOpenArgument = std::variant<VideoOpenRecord, HidOpenArgument>;

// kCmdNoReply: a set that the network transport sends without waiting for an answer.
// kCmdProbe: a get of the network transport whose answer only tells that the camera lives (the
// heartbeat): any answer of its command settles it, so it never waits for an earlier one.
enum CmdDirection : int32_t { kCmdSet = 0, kCmdGet = 1, kCmdNoReply = 2, kCmdProbe = 3 };

// The state of the link that carries a transport's stream: Unknown while it is not open (or for a
// transport that cannot tell), Down once the camera's end of it has gone.
enum class LinkState { Unknown, Up, Down };

class IO {
public:
    // Largest command payload: one data block.
    static constexpr int32_t kCommandBlock = 64;

    virtual ~IO() = default;
    virtual int OpenDevice(const IOOpenArgument& argument) = 0;
    virtual int CloseDevice() = 0;
    virtual int StartStream() = 0;
    virtual int StopStream() = 0;
    // One exchange of command group cmdId. A set (kCmdSet) sends length payload bytes; a get
    // (kCmdGet) fills the first length bytes of payload with the device's answer. length2 is
    // carried for the callers; the network transport sends the first length2 bytes of a get.
    virtual int SetCmd(int32_t cmdId, uint8_t* payload, int32_t length, int32_t length2,
                       int32_t direction) = 0;
    // One raw buffer into buffer, which holds capacity bytes; size receives its length. A buffer
    // that does not fit is refused, not cut.
    virtual int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) = 0;
    // 0 marks the device as gone: later commands fail until it is opened again.
    virtual int SetConnectStatus(uint8_t status) = 0;
    // Looks at the stream link without talking to the camera.
    virtual LinkState StreamLink() const { return LinkState::Unknown; }
};
