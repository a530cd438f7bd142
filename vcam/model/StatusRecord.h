// The payload of the camera's device status block (kind 0x2C), built from its settings.
//
//   0 work mode          1 slave mode        6 data mode          7 depth range
//   8-9 pulse count      10 IR S2 enable     11-12 GMM gain       13-14 colour width
//   15-16 colour height  17-18 threshold x10 20-26 WDR output     27 data mode - 99 (modes 100-102)
//
// VEXA_K cameras send 28 bytes; the others 21 + 2 x (byte 20) bytes.
#pragma once

#include "CameraState.h"

namespace vcam {

constexpr std::size_t kStatusRecordBytes = 34;

Bytes buildStatusPayload(const CameraState& state);

}  // namespace vcam
