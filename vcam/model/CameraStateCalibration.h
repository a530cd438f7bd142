// Group 16: the calibration the camera keeps for its lenses, in the parts its sub-commands write
// and read back (40 bytes each, values as little-endian f64).
#pragma once

#include <array>
#include <cstdint>

namespace vcam {

using CalibrationParts = std::array<std::array<uint8_t, 40>, 15>;

struct Calibration {
    std::array<double, 9> depthIntrinsic{};  // 3 x 3, row by row
    std::array<double, 8> depthDistortion{};
    std::array<double, 9> colourIntrinsic{};
    std::array<double, 8> colourDistortion{};
    std::array<double, 9> rotation{};  // colour sensor from depth sensor
    std::array<double, 3> transfer{};
    std::array<double, 9> essential{};
    std::array<double, 9> fundamental{};
};

// The calibration of the lenses the scene is rendered through: no distortion, and the colour
// sensor looking from the depth sensor's place (identity rotation, no transfer, so the essential
// and fundamental matrices are zero).
Calibration lensCalibration();

// Writes every part of the calibration.
void storeCalibration(const Calibration& calibration, CalibrationParts& parts);

}  // namespace vcam
