/*
 * Builds, once, a 256-entry table that maps each raw block typeId to its category, its expected
 * payload length, its contentFlags bits and the stream switch that decides whether it is kept.
 * kindOf is a plain lookup into that table. Any typeId not filled in keeps the default Kind, whose
 * Unknown category makes the parser stop.
 */
#include "RawBlockKinds.h"

#include <array>

namespace rawblock {
namespace {

constexpr uint32_t k480x12 = 460800;  // 640x480 samples of 12 bits
constexpr uint32_t k360x12 = 345600;  // 640x360 samples of 12 bits
constexpr uint32_t k480x16 = 614400;  // 640x480 samples of 16 bits
// 320*240*2 + 640*480*2 = 153,600 + 614,400.
constexpr uint32_t kQvga = 768000;    // 320x240 depth + 640x480 IR, 16 bits each

struct Table {
    std::array<Kind, 256> kinds{};

    void tof(std::initializer_list<uint8_t> ids, uint32_t length, uint8_t content, Switch sw) {
        for (uint8_t id : ids)
            kinds[id] = Kind{Category::Tof, length, content, sw};
    }

    // Example: kindOf(0x21) gives Tof, 460,800 bytes and content 0x1, taken only when depth is on;
    // 0x23 carries both streams at twice that length.
    Table() {
        tof({0x21, 0x41, 0x45, 0x4C, 0x51, 0x5C, 0x66, 0x6F, 0x81, 0x8C}, k480x12, 0x1, Switch::Depth);
        tof({0x22, 0x42, 0x4D, 0x52, 0x5D, 0x67, 0x70, 0x82}, k480x12, 0x2, Switch::Ir);
        tof({0x23, 0x43, 0x4E, 0x53, 0x5E, 0x68, 0x71, 0x83}, 2 * k480x12, 0x3, Switch::DepthOrIr);
        tof({0x27, 0x46, 0x4A, 0x56}, k360x12, 0x1, Switch::Depth);
        tof({0x28, 0x47, 0x57}, k360x12, 0x2, Switch::Ir);
        tof({0x29, 0x48, 0x58}, 2 * k360x12, 0x3, Switch::DepthOrIr);
        tof({0x4F}, kQvga, 0x3, Switch::DepthOrIr);
        tof({0x61, 0x6C}, k480x16, 0x1, Switch::Depth);
        tof({0x62, 0x6D}, k480x16, 0x2, Switch::Ir);
        tof({0x63, 0x6E}, 2 * k480x16, 0x3, Switch::DepthOrIr);
        tof({0x55}, k480x12, 0x1, Switch::Always);
        kinds[kDepthIr44] = Kind{Category::Tof44, 0, 0, Switch::Always};
        kinds[kDepthIr49] = Kind{Category::Tof49, 0, 0, Switch::Always};
        kinds[kSync] = Kind{Category::SyncByte, 1, 0, Switch::None};
        for (uint8_t id : {0x25, 0x31, 0x32, 0x33})
            kinds[id] = Kind{Category::Colour, 0, 0x4, Switch::None};
        kinds[kImu] = Kind{Category::Imu, 0, 0, Switch::None};
        kinds[kStatus] = Kind{Category::Status, 0, 0, Switch::None};
    }
};

const Table& table() {
    // A function-local static is built on first use, and its initialisation is thread-safe in
    // C++11.
    static const Table t;
    return t;
}

}  // namespace

const Kind& kindOf(uint8_t typeId) {
    return table().kinds[typeId];
}

}  // namespace rawblock
