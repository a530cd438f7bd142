// The camera side of the command groups carried by the extension unit: a write changes the
// camera's state or selects what the next read of a group answers; a read answers one 64-byte
// block.
#pragma once

#include <array>
#include <cstdint>

#include "CameraState.h"

namespace vcam {

constexpr std::size_t kCommandBlock = 64;
using CommandBlock = std::array<uint8_t, kCommandBlock>;

// True when the camera accepts the write; false refuses it (unknown group or sub-command, or
// values it cannot hold).
bool handleCommandWrite(CameraState& state, uint32_t group, const CommandBlock& block);
// True with the answer in reply; false when the camera has nothing to answer.
bool handleCommandRead(CameraState& state, uint32_t group, CommandBlock& reply);
// The groups the camera's extension unit serves.
bool knowsCommandGroup(uint32_t group);

}  // namespace vcam
