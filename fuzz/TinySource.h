// A stream of a few bytes per sample: the four bytes of the frame number. For the entries and seeds
// that exercise a stream's framing, not the scene.
#pragma once

#include "model/StreamSource.h"

namespace morvexfuzz {

class TinySource : public vcam::StreamSource {
public:
    std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                           const vcam::StreamSettings&) override {
        if (capacity < 4) return 0;
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(frameNumber >> (8 * i));
        return 4;
    }
};

}  // namespace morvexfuzz
