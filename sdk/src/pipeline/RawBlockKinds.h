// Block kinds of the raw stream as the parser files them.
#pragma once

#include <cstdint>

namespace rawblock {

constexpr uint32_t kHeadSize = 5;        // typeId + 32-bit length word
constexpr uint32_t kStatusHeadSize = 3;  // typeId 0x2C + 16-bit length
constexpr uint32_t kLengthMask = 0x00FFFFFF;

constexpr uint8_t kSync = 0x24;
constexpr uint8_t kImu = 0x26;
constexpr uint8_t kStatus = 0x2C;
constexpr uint8_t kDepthIr44 = 0x44;
constexpr uint8_t kDepthIr49 = 0x49;

// Kinds the parser writes for 0x44/0x49 depth-and-IR blocks after moving the depth halves of
// the rows in front of the IR halves; the camera never sends them.
constexpr uint8_t kHalves480 = 0xC4;
constexpr uint8_t kHalves360 = 0xC9;

enum class Category : uint8_t {
    Unknown,
    Tof,       // fixed payload length, taken by its stream switch
    Tof44,     // 0x44: depth, or row-interleaved depth and IR; always taken
    Tof49,     // 0x49: the same at 640x360
    SyncByte,  // 0x24
    Colour,    // 0x25, 0x31-0x33
    Imu,       // 0x26
    Status,    // 0x2C
};

enum class Switch : uint8_t { None, Depth, Ir, DepthOrIr, Always };

struct Kind {
    Category category = Category::Unknown;
    uint32_t length = 0;  // payload bytes of a Tof kind
    uint8_t content = 0;  // contentFlags bits of a Tof kind
    Switch takenBy = Switch::None;
};

const Kind& kindOf(uint8_t typeId);

inline uint32_t readLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace rawblock
