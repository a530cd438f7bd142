#include "CameraStateCalibration.h"

#include "host/ByteOrder.h"
#include "stream/SensorLens.h"

namespace vcam {

namespace {

// The first part of each record; a record longer than one part goes on in the next.
enum Part : uint8_t {
    kDepthIntrinsic = 0,
    kDepthDistortion = 2,
    kColourIntrinsic = 4,
    kColourDistortion = 6,
    kRotation = 8,
    kTransfer = 10,
    kEssential = 11,
    kFundamental = 13,
};
constexpr std::size_t kValuesPerPart = 40 / sizeof(double);

// A matrix fills elements 0-3 of its first part (the rest zero) and 4-8 of the second; eight
// distortion coefficients go four to a part; the transfer vector fits one part.
template <std::size_t N>
void store(const std::array<double, N>& values, uint8_t first, std::size_t inFirst, CalibrationParts& parts) {
    std::size_t part = first;
    std::size_t at = 0;
    parts[part].fill(0);
    for (std::size_t i = 0; i < N; ++i) {
        if (i == inFirst) {
            ++part;
            at = 0;
            parts[part].fill(0);
        }
        wire::putValue(&parts[part][at * sizeof(double)], values[i]);
        ++at;
    }
    static_assert(N <= 2 * kValuesPerPart, "a record takes at most two parts");
}

std::array<double, 9> matrixOf(const Pinhole& p) {
    return {p.fx, 0.0, p.cx, 0.0, p.fy, p.cy, 0.0, 0.0, 1.0};
}

}  // namespace

Calibration lensCalibration() {
    Calibration c;
    c.depthIntrinsic = matrixOf(depthLens());
    c.colourIntrinsic = matrixOf(colourLens());
    c.rotation = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    return c;
}

void storeCalibration(const Calibration& c, CalibrationParts& parts) {
    store(c.depthIntrinsic, kDepthIntrinsic, 4, parts);
    store(c.depthDistortion, kDepthDistortion, 4, parts);
    store(c.colourIntrinsic, kColourIntrinsic, 4, parts);
    store(c.colourDistortion, kColourDistortion, 4, parts);
    store(c.rotation, kRotation, 4, parts);
    store(c.transfer, kTransfer, 3, parts);
    store(c.essential, kEssential, 4, parts);
    store(c.fundamental, kFundamental, 4, parts);
}

}  // namespace vcam
