// How each ToF block kind is laid out and packed, as the ToF decoder reads it.
#pragma once

#include <cstdint>

namespace tofkind {

enum class Packing : uint8_t { Raw12, Be12, Split, Le16, Qvga };

enum class Layout : uint8_t {
    Depth,        // one depth image
    Ir,           // one IR image
    Halves,       // depth image, then IR image
    Merged2Byte,  // 0x48: halves merged 2 bytes at a time, then rows of depth and IR halves
    Chunks480,    // 0x43/0x4E: pairs of 480-byte chunks, depth then IR
    RowPairs,     // a depth row, then an IR row
    QvgaDepthIr,  // 0x4F: 320x240 depth in millimetres, then 640x480 IR
};

struct Spec {
    bool known = false;
    Packing packing = Packing::Raw12;
    Layout layout = Layout::Depth;
    uint32_t length = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t rowBytes = 0;       // RowPairs: bytes of one row
    bool multiRange = false;     // the length word's high byte carries the depth range
    bool jointPostProc = false;  // depth and IR post-processed together
    bool gray16 = false;         // frames filled get pixel format 1, not their pool's
    bool rotated = true;         // frames filled are turned by the session's orientation

    bool hasDepth() const { return layout != Layout::Ir; }
    bool hasIr() const { return layout != Layout::Depth; }
};

const Spec& specOf(uint8_t typeId);

}  // namespace tofkind
