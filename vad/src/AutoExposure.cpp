/*
 * Turns a depth image registered to the colour image into a 5x5 weight matrix. Each cell's weight
 * grows with the share of its samples that are valid and within [low, high]. Byte 3 flags whether
 * the matrix differs from the one sent last.
 */
#include "AutoExposure.h"

#include <cstring>

#include "ImageCheck.h"

namespace vad {

int AutoExposure::run(const VadImage& mappedDepth, const VadImage& colour, int32_t mode, int32_t low,
                      int32_t high, uint8_t* result) {
    (void)colour;
    if (mode < 0 || mode > 2 || low < 0 || high < low) return -1;
    std::memset(result, 0, 29);
    if (mode == 0) return 0;

    const int w = mappedDepth.width;
    const int h = mappedDepth.height;
    const auto* depth = static_cast<const uint16_t*>(mappedDepth.data);
    uint32_t inBand[25] = {};
    uint32_t total[25] = {};
    for (int y = 0; y < h; ++y) {
        const int row = y * 5 / h;
        for (int x = 0; x < w; ++x) {
            const int cell = row * 5 + x * 5 / w;
            const uint16_t v = depth[static_cast<std::size_t>(y) * w + x];
            ++total[cell];
            if (validDepthSample(v) && v >= low && v <= high) ++inBand[cell];
        }
    }
    uint8_t weights[25];
    for (int c = 0; c < 25; ++c) {
        // The weight is 1 plus the rounded fifteenths in band: 30 of 100 samples gives 1 + (450 +
        // 50) / 100 = 6, all of them gives 16, and a cell with no pixels stays at 1.
        weights[c] = static_cast<uint8_t>(total[c] == 0 ? 1 : 1 + (15 * inBand[c] + total[c] / 2) / total[c]);
    }
    const bool changed = !sent_ || std::memcmp(weights, lastWeights_, sizeof weights) != 0;
    std::memcpy(lastWeights_, weights, sizeof weights);
    sent_ = true;
    result[3] = changed ? 1 : 0;
    std::memcpy(result + 4, weights, sizeof weights);
    return 0;
}

}  // namespace vad
