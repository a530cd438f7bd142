// Faults the USB front can be told to show; each can be switched while the camera runs.
#pragma once

#include <atomic>
#include <cstdint>

namespace vcam {

struct UsbFaults {
    // Detach from the bus after this many samples in all (0: never).
    std::atomic<uint32_t> unplugAfterFrames{0};
    // Answer every extension-unit request with a refusal.
    std::atomic<bool> refuseCommands{false};
    // Never answer extension-unit requests.
    std::atomic<bool> muteCommands{false};
    // The size probe of a get answers 0 bytes.
    std::atomic<bool> zeroLengthProbe{false};
    // Append a depth block of this many payload bytes to every sample (0: none).
    std::atomic<uint32_t> oversizeBlockBytes{0};
};

}  // namespace vcam
