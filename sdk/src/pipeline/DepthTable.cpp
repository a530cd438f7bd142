/*
 * Fills the 4096 entries of one range's table and notes, while filling, whether the invalid codes
 * form a single tail and whether integer arithmetic reproduces every valid entry.
 */
#include "DepthTable.h"

#include <cmath>

DepthTable DepthTable::build(uint16_t depthMax, int16_t offset) {
    DepthTable t;
    const float maxF = static_cast<float>(depthMax);
    t.depthMax = depthMax;
    t.offsetMm = offset;
    t.margin = static_cast<int32_t>(maxF * 0.004f);
    t.step = maxF * 4.0f * (1.0f / 16384.0f);
    t.offset = static_cast<float>(offset);
    t.limit = int32_t{depthMax} + offset;
    bool seenInvalid = false;
    for (uint32_t i = 0; i < kCodes; ++i) {
        // Each operation rounds to single precision on its own (no fused multiply-add).
        volatile float scaled = static_cast<float>(i) * t.step;
        volatile float half = scaled + 0.5f;
        const float sum = half + t.offset;
        const int32_t v = static_cast<int32_t>(std::trunc(sum));
        // Example: depthMax 1000, offset 0, margin 4: code 4077 gives trunc(995.86) = 995, valid;
        // code 4078 gives 996, and 996 + 4 reaches 1000, so it reads kInvalid.
        if (v + t.margin >= t.limit || v > 65535) {
            t.entries[i] = kInvalid;
            if (!seenInvalid) t.firstInvalid = i;
            seenInvalid = true;
            continue;
        }
        if (seenInvalid) t.invalidSuffix = false;
        t.entries[i] = static_cast<uint16_t>(v < 0 ? 0 : v);
        // (i * depthMax + 2048) >> 12 rounds half up; 4095 * 65535 fits in 32 bits.
        const int32_t exact = static_cast<int32_t>((uint32_t{i} * depthMax + 2048) >> 12) + offset;
        if ((exact < 0 ? 0 : exact) != t.entries[i]) t.integerExact = false;
    }
    return t;
}
