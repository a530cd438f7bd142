// Shared pieces of the pipeline benchmarks: a producer that is never asked for frames and
// virtual-camera buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/Producer.h"
#include "stream/SceneStreamSource.h"

namespace benchsupport {

class IdleProducer : public Producer {
public:
    void SetSingleFrameReady(uint8_t) override {}
    int GetRawTofFrame(Frame** f) override { return *f = nullptr, -1; }
    int GetRawRgbFrame(Frame** f) override { return *f = nullptr, -1; }
    void ReleaseRawTofFrame(Frame*) override {}
    void ReleaseRawRgbFrame(Frame*) override {}
};

inline std::vector<uint8_t> cameraBuffer(vcam::SceneStreamSource& camera, uint32_t n,
                                         const vcam::StreamSettings& settings) {
    std::vector<uint8_t> b(6u << 20);
    b.resize(camera.nextBuffer(b.data(), b.size(), n, settings));
    return b;
}

// One block of the buffer, head included (the first of its typeId).
inline std::vector<uint8_t> findBlock(const std::vector<uint8_t>& buffer, uint8_t typeId) {
    std::size_t at = 0;
    while (at + 5 <= buffer.size()) {
        const bool status = buffer[at] == 0x2C;
        const uint32_t length = status ? (buffer[at + 1] | buffer[at + 2] << 8)
                                       : (buffer[at + 1] | buffer[at + 2] << 8 | buffer[at + 3] << 16);
        const std::size_t head = status ? 3 : 5;
        if (buffer[at] == typeId)
            return std::vector<uint8_t>(buffer.begin() + at, buffer.begin() + at + head + length);
        at += head + length;
    }
    return {};
}

}  // namespace benchsupport
