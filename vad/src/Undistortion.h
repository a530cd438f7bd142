// Sampling tables that turn an image taken through a lens into the ideal pinhole image of the
// same camera matrix (as OpenCV's undistortion maps do). Built when the camera or the size
// changes; applying them allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CameraModel.h"

namespace vad {

class UndistortTable {
public:
    // Rebuilds the tables for the camera (already scaled to the image) when it changed.
    void prepare(const CameraModel& camera);

    // Output samples whose source lies outside the image become 0. nearest16 writes the output
    // samples [first, end) only.
    void nearest16(const uint16_t* source, uint16_t* destination, std::size_t first, std::size_t end) const;
    void bilinear16(const uint16_t* source, uint16_t* destination) const;
    void bilinear8(const uint8_t* source, uint8_t* destination, int channels) const;

private:
    struct Tap {
        int32_t topLeft;  // index of the top-left source sample, -1 outside the image
        int32_t right;    // offset to the right neighbour (0 on the last column)
        int32_t down;     // offset to the lower neighbour (0 on the last row)
        uint16_t wx, wy;  // weights of the right and lower neighbours in 1/256
    };

    CameraModel camera_;
    std::vector<int32_t> nearest_;
    std::vector<Tap> taps_;
};

}  // namespace vad
