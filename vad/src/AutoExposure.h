// Exposure hints from a depth image registered to the colour image: a 5x5 weight matrix that
// favours the cells where the subject (samples within [low, high] millimetres) is.
#pragma once

#include <cstdint>

#include "APIVadAdiRuvuvoz.h"

namespace vad {

class AutoExposure {
public:
    // mode 0: ToF only, 1: colour only, 2: both. Result bytes: 0 ToF gain proposed (never: the
    // registered depth carries no amplitude), 1-2 the gain, 3 a new colour weight matrix,
    // 4-28 the matrix row by row (1 to 16 per cell).
    int run(const VadImage& mappedDepth, const VadImage& colour, int32_t mode, int32_t low, int32_t high,
            uint8_t* result);

private:
    uint8_t lastWeights_[25] = {};
    bool sent_ = false;
};

}  // namespace vad
