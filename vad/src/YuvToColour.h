// YUV 4:2:0 (planar or NV12) to 24-bit colour, in place.
#pragma once

#include <cstdint>

#include "APIVadAdiRuvuvoz.h"
#include "ScratchBuffer.h"

namespace vad {

constexpr int32_t kYuvNv12 = 5;
constexpr int32_t kYuvPlanar420 = 6;
constexpr int32_t kColourRgb = 3;
constexpr int32_t kColourBgr = 4;

int yuvToColour(VadImage& image, int32_t decodedFormat, int32_t colourFormat, ScratchBuffer& scratch);

}  // namespace vad
