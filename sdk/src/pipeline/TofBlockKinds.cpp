/*
 * Builds, on the first specOf call, a 256-entry table that maps each ToF block type byte to its
 * Spec. A Spec gives the block's packing, layout, exact payload length and image size, plus flags
 * derived from the id and packing. specOf indexes the table directly, so a byte never registered
 * by add yields a default Spec with known false and length 0, which the decoder refuses. A later
 * add for the same id would overwrite an earlier entry.
 */
#include "TofBlockKinds.h"

#include <array>
#include <initializer_list>

#include "RawBlockKinds.h"

namespace tofkind {
namespace {

// Payload bytes of one 640-wide image: 640 × 480 samples at 12 bits is 307200 × 1.5 = 460800, and
// at 16 bits 614400; the 360-row forms are 345600 and 460800. Kinds carrying two images use twice
// these.
constexpr uint32_t k480x12 = 460800;
constexpr uint32_t k360x12 = 345600;
constexpr uint32_t k480x16 = 614400;
constexpr uint32_t k360x16 = 460800;

struct Table {
    std::array<Spec, 256> specs{};

    void add(std::initializer_list<uint8_t> ids, Packing packing, Layout layout, uint32_t length,
             uint16_t height, uint16_t rowBytes = 0) {
        for (uint8_t id : ids) {
            Spec s;
            s.known = true;
            s.packing = packing;
            s.layout = layout;
            s.length = length;
            s.width = 640;
            s.height = height;
            s.rowBytes = rowBytes;
            // multiRange and jointPostProc depend on the id alone, not on packing or layout, so a
            // new id in these groups must be added to these tests too.
            s.multiRange = (id >= 0x4C && id <= 0x4E) || (id >= 0x5C && id <= 0x5E) ||
                           (id >= 0x6C && id <= 0x71) || id == 0x8C;
            s.jointPostProc = id == 0x23 || id == 0x71 || id == 0x43 || id == 0x4E;
            // Only the one-image split kinds and the QVGA block report 16-bit grey; the kinds that
            // carry depth and IR together keep each frame's own format.
            const bool onePart = layout == Layout::Depth || layout == Layout::Ir;
            s.gray16 = (packing == Packing::Split && onePart) || packing == Packing::Qvga;
            // The 16-bit kinds arrive in the orientation the camera was mounted for.
            s.rotated = packing != Packing::Le16;
            specs[id] = s;
        }
    }

    Table() {
        add({0x21, 0x6F}, Packing::Raw12, Layout::Depth, k480x12, 480);
        add({0x22, 0x70}, Packing::Raw12, Layout::Ir, k480x12, 480);
        add({0x27}, Packing::Raw12, Layout::Depth, k360x12, 360);
        add({0x28}, Packing::Raw12, Layout::Ir, k360x12, 360);
        add({0x29}, Packing::Raw12, Layout::Halves, 2 * k360x12, 360);
        add({0x23, 0x71}, Packing::Raw12, Layout::Halves, 2 * k480x12, 480);
        add({0x48}, Packing::Raw12, Layout::Merged2Byte, 2 * k360x12, 360);
        add({0x41, 0x4C, 0x45}, Packing::Split, Layout::Depth, k480x12, 480);
        add({0x46, 0x4A}, Packing::Split, Layout::Depth, k360x12, 360);
        add({0x42, 0x4D}, Packing::Split, Layout::Ir, k480x12, 480);
        add({0x47}, Packing::Split, Layout::Ir, k360x12, 360);
        add({0x43, 0x4E}, Packing::Split, Layout::Chunks480, 2 * k480x12, 480);
        add({rawblock::kHalves480}, Packing::Split, Layout::Halves, 2 * k480x12, 480);
        add({rawblock::kHalves360}, Packing::Split, Layout::Halves, 2 * k360x12, 360);
        add({0x51, 0x5C, 0x55, 0x81, 0x8C}, Packing::Be12, Layout::Depth, k480x12, 480);
        add({0x56}, Packing::Be12, Layout::Depth, k360x12, 360);
        add({0x52, 0x5D, 0x82}, Packing::Be12, Layout::Ir, k480x12, 480);
        add({0x57}, Packing::Be12, Layout::Ir, k360x12, 360);
        // rowBytes is one row of one image: 640 × 1.5 = 960 for Be12 and 640 × 2 = 1280 for Le16.
        // So 480 row pairs take 2 × 480 × 960 = 921600 = 2 × k480x12.
        add({0x53, 0x5E, 0x83}, Packing::Be12, Layout::RowPairs, 2 * k480x12, 480, 960);
        add({0x58}, Packing::Be12, Layout::RowPairs, 2 * k360x12, 360, 960);
        add({0x61, 0x6C}, Packing::Le16, Layout::Depth, k480x16, 480);
        add({0x66}, Packing::Le16, Layout::Depth, k360x16, 360);
        add({0x62, 0x6D}, Packing::Le16, Layout::Ir, k480x16, 480);
        add({0x67}, Packing::Le16, Layout::Ir, k360x16, 360);
        add({0x63, 0x6E}, Packing::Le16, Layout::RowPairs, 2 * k480x16, 480, 1280);
        add({0x68}, Packing::Le16, Layout::RowPairs, 2 * k360x16, 360, 1280);
        // 768000 = 320 × 240 × 2 bytes of depth plus 640 × 480 × 2 bytes of IR; height 480 is the
        // size after upscaling.
        add({0x4F}, Packing::Qvga, Layout::QvgaDepthIr, 768000, 480);
    }
};

}  // namespace

const Spec& specOf(uint8_t typeId) {
    static const Table table;
    return table.specs[typeId];
}

}  // namespace tofkind
