// Colour resolution codes (MxRGBResolution) and the lens record that carries them.
#pragma once

#include <cstdint>

#include "morvex_api.h"
#include "protocol/ProtocolRecords.h"

namespace api {

// The colour lens record of a code: 1280x720, 640x480, 640x360, and 1920x1080 for every other code.
LensRecord lensForResolution(int32_t code);
// The code of a colour size; false for a size without one.
bool resolutionOfSize(uint16_t width, uint16_t height, int16_t* code);
// The code the single-device family derives from a frame mode: width 1920 gives 0, 1280 gives 1,
// otherwise height 480 gives 2, 360 gives 3, anything else 0.
int32_t resolutionOfFrameMode(const MxFrameMode& mode);

}  // namespace api
