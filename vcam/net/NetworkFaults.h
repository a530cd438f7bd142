// Faults the network front can be told to show; each can be switched while the camera runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "model/AnswerQueue.h"

namespace vcam {

enum class ReplyFault : int {
    None,
    WrongType,    // the reply's frame type is not 0xAA
    HugeLength,   // the reply's length word is 2^31 - 1
    WrongMarker,  // the reply body does not begin with 0xAA
    CountBeyond,  // the payload count is larger than the reply
};

struct NetworkFaults {
    // Read requests but never answer them.
    std::atomic<bool> muteCommands{false};
    // Answers go out this many milliseconds after their request; later requests are still read
    // meanwhile, and answered in order.
    std::atomic<uint32_t> replyDelayMs{0};
    // Answers go out one byte at a time, this many milliseconds apart (0: whole).
    std::atomic<uint32_t> replyByteGapMs{0};
    // Answers dropped, sent twice, late for one command or out of order.
    AnswerFaults answers;
    // The next this many replies carry replyFault.
    std::atomic<int> faultyReplies{0};
    std::atomic<ReplyFault> replyFault{ReplyFault::None};
    // Close the data link half-way through the next frame.
    std::atomic<bool> closeMidFrame{false};
    // Send a data message of this many bytes before every frame (0: none); the bytes follow the
    // header only up to kMaxOversizeSent, the link is closed after a longer header.
    std::atomic<uint32_t> oversizeMessageBytes{0};
    // Stop announcing the camera.
    std::atomic<bool> stopAnnouncing{false};
};

constexpr uint32_t kMaxOversizeSent = 32u << 20;

}  // namespace vcam
