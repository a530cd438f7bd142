// Rotation, mirror, resize and crop of an image record, in place.
#pragma once

#include <cstdint>

#include "APIVadAdiRuvuvoz.h"
#include "ScratchBuffer.h"

namespace vad {

// 0: 90 degrees clockwise, 1: 180 degrees, 2: 90 degrees counter-clockwise.
int rotateImage(VadImage& image, int32_t code, ScratchPool::Set& scratch);
// flipCode as cv::flip: 1 around the vertical axis, 0 around the horizontal axis, -1 both.
int mirrorImage(const VadImage& source, VadImage& destination, int32_t flipCode);
int resizeImage(VadImage& image, int32_t width, int32_t height, int32_t mode, ScratchPool::Set& scratch);
int cropImage(VadImage& image, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace vad
