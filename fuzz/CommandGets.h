// Every get of the command set, called once in a fixed order: the fuzz entries of command replies
// (extension unit, HID, network) drive it, and the seed writer records a camera's replies to it.
#pragma once

#include <cstdint>

#include "protocol/BaseProtocol.h"

class HidProtocol;
class SocketProtocol;

namespace morvexfuzz {

// True when the depth intrinsics and distortion were read (into the two records).
bool everyGet(BaseProtocol& protocol, uint8_t selector, Matrix3x3* intrinsic,
              DistortionCoefficients* distortion);
// everyGet, then the gets only the HID interface serves.
void everyHidGet(HidProtocol& protocol);
// everyGet, then the gets only the network module serves.
void everyNetworkGet(SocketProtocol& protocol);

}  // namespace morvexfuzz
