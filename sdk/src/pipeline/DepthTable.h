// The decode table of one depth range: 12-bit code i reads trunc(i * step + 0.5 + offset)
// millimetres, computed in single precision; codes within the margin of the range's end read
// kInvalid. The parameters travel with the table so that a decoder may compute an entry instead
// of looking it up; build() records which computations reproduce every entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct DepthTable {
    static constexpr uint32_t kCodes = 4096;
    static constexpr uint16_t kInvalid = 65535;

    uint16_t depthMax = 0;
    int16_t offsetMm = 0;
    float step = 0.0f;  // depthMax / 4096
    float offset = 0.0f;
    int32_t margin = 0;
    int32_t limit = 0;  // depthMax + offset
    // Codes from firstInvalid on read kInvalid and no code below does.
    uint32_t firstInvalid = kCodes;
    bool invalidSuffix = true;
    // max(0, ((i * depthMax + 2048) >> 12) + offset) equals every valid entry.
    bool integerExact = true;
    std::array<uint16_t, kCodes> entries{};

    uint16_t operator[](std::size_t code) const { return entries[code]; }
    const uint16_t* data() const { return entries.data(); }

    static DepthTable build(uint16_t depthMax, int16_t offset);
};
