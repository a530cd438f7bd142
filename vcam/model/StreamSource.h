// Where the virtual camera's raw buffers come from. A source writes one raw buffer (typed blocks)
// for the camera's current settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcam {

// What the stream depends on, as a snapshot of the camera's state.
struct StreamSettings {
    int32_t deviceType = 0;
    uint8_t dataMode = 0;
    int32_t depthRange = 0;
    bool depthEnabled = true;
    bool irEnabled = true;
    bool colourEnabled = true;
    uint16_t colourWidth = 1920;
    uint16_t colourHeight = 1080;
    uint8_t syncByte = 0;
    // The first buffer of a stream (the host started it): nothing of an earlier stream may be
    // referred to, so an H.264 stream begins again with a keyframe.
    bool streamStart = false;
    // Payload of the device status block (0x2C) as the camera model builds it; empty: none sent.
    std::vector<uint8_t> statusPayload;
};

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Writes the raw buffer of frame number frameNumber (from 1) into out and returns its length,
    // or 0 when it does not fit capacity.
    // Called by one thread at a time, ahead of the frame's send time.
    virtual std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                                   const StreamSettings& settings) = 0;
    // Called right before the bytes of frame frameNumber go to the host, on the sending thread,
    // possibly while nextBuffer renders a later frame.
    virtual void handedOver(uint32_t frameNumber) { (void)frameNumber; }
};

}  // namespace vcam
