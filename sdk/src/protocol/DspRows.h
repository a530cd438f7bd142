// Bytes 1 to 4 of the DSP-switch requests (group 25) by DSP configuration, shared by the
// protocols that carry them.
#pragma once

#include <cstdint>

struct DspRow {
    uint8_t set[4];    // bytes 1-4 of the set; kDspEnableSlot marks where the enable byte goes
    uint8_t get[3];    // bytes 1-3 of the get request
    uint8_t enableAt;  // reply byte holding enable
};

constexpr uint8_t kDspEnableSlot = 0xFF;

inline const DspRow* dspRow(int32_t config) {
    static constexpr DspRow kRows[] = {
        {{1, 1, kDspEnableSlot, 0}, {0x81, 1, 0}, 3}, {{1, 2, kDspEnableSlot, 0}, {0x81, 2, 0}, 3},
        {{1, 3, kDspEnableSlot, 0}, {0x81, 3, 0}, 3}, {{2, 1, 2, kDspEnableSlot}, {0x82, 1, 2}, 4},
        {{2, 1, 3, kDspEnableSlot}, {0x82, 1, 3}, 4}, {{2, 1, 4, kDspEnableSlot}, {0x82, 1, 4}, 4},
        {{2, 1, 1, kDspEnableSlot}, {0x82, 1, 1}, 4}, {{2, 3, 1, kDspEnableSlot}, {0x82, 3, 1}, 4},
        {{2, 2, 1, kDspEnableSlot}, {0x82, 2, 1}, 4},
    };
    if (config < 0 || config >= int32_t(sizeof kRows / sizeof kRows[0])) return nullptr;
    return &kRows[config];
}

// The 64-byte set request: option, then the configuration's bytes (zeros for an unknown one).
inline void dspSetRequest(uint8_t option, int32_t config, uint8_t enable, uint8_t out[64]) {
    for (int i = 0; i < 64; ++i)
        out[i] = 0;
    out[0] = option;
    if (const DspRow* row = dspRow(config)) {
        for (int i = 0; i < 4; ++i)
            out[1 + i] = row->set[i] == kDspEnableSlot ? enable : row->set[i];
    }
}
