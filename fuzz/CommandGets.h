// Every get of the command set, called once in a fixed order: the fuzz entry of command replies
// drives it, and the seed writer records a camera's replies to it.
#pragma once

#include <cstdint>

#include "protocol/BaseProtocol.h"

namespace morvexfuzz {

// True when the depth intrinsics and distortion were read (into the two records).
bool everyGet(BaseProtocol& protocol, uint8_t selector, Matrix3x3* intrinsic,
              DistortionCoefficients* distortion);

}  // namespace morvexfuzz
