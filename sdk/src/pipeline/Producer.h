// How the decoders take raw frames from ImageProc and announce the frames they decoded.
#pragma once

#include <cstdint>

struct Frame;

class Producer {
public:
    // ORs the frame-kind mask (1 depth, 2 IR, 4 colour) into the pending mask and wakes the reader.
    virtual void SetSingleFrameReady(uint8_t mask) = 0;
    // 0 with the oldest raw frame, or -1 with null after the queue's wait.
    virtual int GetRawTofFrame(Frame** frame) = 0;
    virtual int GetRawRgbFrame(Frame** frame) = 0;
    // Gives a raw frame back to its pool; null is ignored.
    virtual void ReleaseRawTofFrame(Frame* frame) = 0;
    virtual void ReleaseRawRgbFrame(Frame* frame) = 0;
    virtual ~Producer() = default;
};
