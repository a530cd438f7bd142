// A small raw stream: one 640 x 480 depth block (0x21), the synchronisation byte (0x24) and the
// device status block (0x2C) when the model provides one. The depth payload is a placeholder
// pattern that changes with the frame number.
#pragma once

#include "model/StreamSource.h"

namespace vcam {

class BasicStream : public StreamSource {
public:
    static constexpr uint8_t kDepthKind = 0x21;
    static constexpr uint8_t kSyncKind = 0x24;
    static constexpr uint8_t kStatusKind = 0x2C;
    static constexpr std::size_t kDepthBytes = 460800;

    std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                           const StreamSettings& settings) override;
};

}  // namespace vcam
