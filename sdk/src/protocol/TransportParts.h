// What the files of TransportProtocol's command groups share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CommandCodec.h"

namespace transport_parts {

using Args = CommandCodec::GetArgs;
constexpr std::size_t kBlock = CommandCodec::kBlock;
// The first byte of a mode or range list reply.
constexpr uint8_t kListReply = 4;
// The second transfer of a split value carries the elements after the first four.
constexpr int kSplitElements = 4;

inline int32_t signExtend(uint8_t byte) {
    return static_cast<int8_t>(byte);
}

}  // namespace transport_parts
