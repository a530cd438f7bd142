/*
 * Turns millimetres into 12-bit range codes, lists every ToF block kind with its packing,
 * arrangement and payload size, and writes blocks. TofBlockWriter::write takes a kind from
 * tofKinds or findTofKind and code images the caller made with DepthCoder. It packs each image
 * with one of the pack functions, then interleaves depth and IR into the payload as the kind's
 * arrangement says. A five-byte head carrying the type id, payload size and range byte goes in
 * front.
 */
#include "TofEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vcam {

// The step is maxDepth / 4096 millimetres per code; for example, maxDepth 8192 gives 2 mm per
// code.
DepthCoder::DepthCoder(uint16_t maxDepth, int16_t offset)
    : step_(static_cast<float>(maxDepth) / 4096.0f), offset_(static_cast<float>(offset)) {}

// With step 2 and offset 100, a depth of 1000 mm gives round(900 / 2) = 450. Depths below the
// offset clamp to 0, and depths past the range clamp to 4095.
uint16_t DepthCoder::code(float depthMm) const {
    // A maxDepth of 0 gives step 0, which would divide by zero, so every depth codes as 0.
    if (step_ <= 0.0f) return 0;
    const float c = std::round((depthMm - offset_) / step_);
    return static_cast<uint16_t>(std::clamp(c, 0.0f, 4095.0f));
}

// The table is built once, on the first call, as a function-local static; later calls return the
// same vector.
const std::vector<TofKind>& tofKinds() {
    static const std::vector<TofKind> kinds = [] {
        std::vector<TofKind> k;
        auto add = [&k](std::initializer_list<uint8_t> ids, Packing p, Arrangement a, bool depth, bool ir,
                        int height) {
            for (uint8_t id : ids) {
                const bool multi = (id >= 0x4C && id <= 0x4E) || (id >= 0x5C && id <= 0x5E) ||
                                   (id >= 0x6C && id <= 0x71) || id == 0x8C;
                const std::size_t samples = static_cast<std::size_t>(640) * height;
                // The size is the packed bytes of one image times the number of images carried.
                // Raw12 at 480 rows is 307200 samples * 3 / 2 = 460800 bytes per image, or 921600
                // for depth and IR.
                std::size_t bytes = pack::packedBytes(p, samples) * ((depth ? 1 : 0) + (ir ? 1 : 0));
                // The 0x4F payload is 153600 bytes of 320 x 240 16-bit millimetres plus 614400
                // bytes of 640 x 480 16-bit IR, 768000 in all.
                if (p == Packing::Qvga) bytes = 320 * 240 * 2 + samples * 2;
                k.push_back(TofKind{id, p, a, depth, ir, height, multi, static_cast<uint32_t>(bytes)});
            }
        };
        add({0x21, 0x6F}, Packing::Raw12, Arrangement::Single, true, false, 480);
        add({0x22, 0x70}, Packing::Raw12, Arrangement::Single, false, true, 480);
        add({0x27}, Packing::Raw12, Arrangement::Single, true, false, 360);
        add({0x28}, Packing::Raw12, Arrangement::Single, false, true, 360);
        add({0x29}, Packing::Raw12, Arrangement::Halves, true, true, 360);
        add({0x23, 0x71}, Packing::Raw12, Arrangement::Halves, true, true, 480);
        add({0x48}, Packing::Raw12, Arrangement::Merged2Byte, true, true, 360);
        add({0x41, 0x4C, 0x45, 0x44}, Packing::Split, Arrangement::Single, true, false, 480);
        add({0x46, 0x4A, 0x49}, Packing::Split, Arrangement::Single, true, false, 360);
        add({0x42, 0x4D}, Packing::Split, Arrangement::Single, false, true, 480);
        add({0x47}, Packing::Split, Arrangement::Single, false, true, 360);
        add({0x43, 0x4E}, Packing::Split, Arrangement::Chunks480, true, true, 480);
        // 0x44 is listed a second time, after its depth-only entry; findTofKind tells the two
        // apart by withIr. The same holds for 0x49 below.
        add({0x44}, Packing::Split, Arrangement::RowHalves, true, true, 480);
        add({0x49}, Packing::Split, Arrangement::RowHalves, true, true, 360);
        add({0x51, 0x5C, 0x55, 0x81, 0x8C}, Packing::Be12, Arrangement::Single, true, false, 480);
        add({0x56}, Packing::Be12, Arrangement::Single, true, false, 360);
        add({0x52, 0x5D, 0x82}, Packing::Be12, Arrangement::Single, false, true, 480);
        add({0x57}, Packing::Be12, Arrangement::Single, false, true, 360);
        add({0x53, 0x5E, 0x83}, Packing::Be12, Arrangement::RowPairs, true, true, 480);
        add({0x58}, Packing::Be12, Arrangement::RowPairs, true, true, 360);
        add({0x61, 0x6C}, Packing::Le16, Arrangement::Single, true, false, 480);
        add({0x66}, Packing::Le16, Arrangement::Single, true, false, 360);
        add({0x62, 0x6D}, Packing::Le16, Arrangement::Single, false, true, 480);
        add({0x67}, Packing::Le16, Arrangement::Single, false, true, 360);
        add({0x63, 0x6E}, Packing::Le16, Arrangement::RowPairs, true, true, 480);
        add({0x68}, Packing::Le16, Arrangement::RowPairs, true, true, 360);
        add({0x4F}, Packing::Qvga, Arrangement::Halves, true, true, 480);
        return k;
    }();
    return kinds;
}

// Returns the first entry with the id whose IR flag equals withIr, or the first IR-only entry,
// whatever withIr is. Failing that, it returns the last entry seen with the id, and nullptr for an
// unknown id. For 0x44, withIr false gives the depth-only entry and true gives RowHalves; 0x21
// with withIr true falls back to its depth-only entry.
const TofKind* findTofKind(uint8_t typeId, bool withIr) {
    const TofKind* any = nullptr;
    for (const TofKind& k : tofKinds()) {
        if (k.typeId != typeId) continue;
        if (k.ir == withIr || (k.ir && !k.depth)) return &k;
        any = &k;
    }
    return any;
}

namespace pack {

// Each two samples become three bytes: the high 8 bits of each, then both low nibbles, with s0's
// in the low half. s0 = 0xABC and s1 = 0x123 give AB 12 3C. An odd last sample is not written.
void raw12(const uint16_t* codes, std::size_t n, uint8_t* out) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const unsigned s0 = codes[i] & 0x0FFF;
        const unsigned s1 = codes[i + 1] & 0x0FFF;
        *out++ = static_cast<uint8_t>(s0 >> 4);
        *out++ = static_cast<uint8_t>(s1 >> 4);
        *out++ = static_cast<uint8_t>((s0 & 0x0F) | (s1 & 0x0F) << 4);
    }
}

// A plain big-endian 12-bit stream: s0 = 0xABC and s1 = 0x123 give AB C1 23.
void be12(const uint16_t* codes, std::size_t n, uint8_t* out) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const unsigned s0 = codes[i] & 0x0FFF;
        const unsigned s1 = codes[i + 1] & 0x0FFF;
        *out++ = static_cast<uint8_t>(s0 >> 4);
        *out++ = static_cast<uint8_t>((s0 & 0x0F) << 4 | s1 >> 8);
        *out++ = static_cast<uint8_t>(s1 & 0xFF);
    }
}

// Each four samples put three bytes in the first half (s0 high, both s0/s1 low nibbles, s3 high)
// and three in the second half, which starts at n * 3 / 4 (s1 high, s2 high, both s2/s3 low
// nibbles). Up to three trailing samples are not written.
void split(const uint16_t* codes, std::size_t n, uint8_t* out) {
    uint8_t* p = out;
    uint8_t* q = out + n * 3 / 4;
    for (std::size_t i = 0; i + 3 < n; i += 4) {
        const unsigned s0 = codes[i] & 0x0FFF;
        const unsigned s1 = codes[i + 1] & 0x0FFF;
        const unsigned s2 = codes[i + 2] & 0x0FFF;
        const unsigned s3 = codes[i + 3] & 0x0FFF;
        *p++ = static_cast<uint8_t>(s0 >> 4);
        *p++ = static_cast<uint8_t>((s0 & 0x0F) | (s1 & 0x0F) << 4);
        *p++ = static_cast<uint8_t>(s3 >> 4);
        *q++ = static_cast<uint8_t>(s1 >> 4);
        *q++ = static_cast<uint8_t>(s2 >> 4);
        *q++ = static_cast<uint8_t>((s2 & 0x0F) | (s3 & 0x0F) << 4);
    }
}

void le16(const uint16_t* codes, std::size_t n, uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        // The top nibble carries the sample index modulo 16, so index 17 with code 0x123 is stored
        // as 0x1123, as bytes 23 11.
        const unsigned v = (codes[i] & 0x0FFF) | static_cast<unsigned>(i & 0xF) << 12;
        *out++ = static_cast<uint8_t>(v & 0xFF);
        *out++ = static_cast<uint8_t>(v >> 8);
    }
}

// The 12-bit packings take 1.5 bytes per sample. tofKinds overrides this size for Qvga payloads.
std::size_t packedBytes(Packing packing, std::size_t n) {
    switch (packing) {
        case Packing::Raw12:
        case Packing::Be12:
        case Packing::Split:
            return n * 3 / 2;
        case Packing::Le16:
        case Packing::Qvga:
            return n * 2;
    }
    return 0;
}

}  // namespace pack

namespace {
// Qvga packs nothing here; write lays out 0x4F payloads itself.
void packWith(Packing packing, const uint16_t* codes, std::size_t n, uint8_t* out) {
    switch (packing) {
        case Packing::Raw12:
            pack::raw12(codes, n, out);
            break;
        case Packing::Be12:
            pack::be12(codes, n, out);
            break;
        case Packing::Split:
            pack::split(codes, n, out);
            break;
        case Packing::Le16:
            pack::le16(codes, n, out);
            break;
        case Packing::Qvga:
            break;
    }
}
}  // namespace

std::size_t TofBlockWriter::write(const TofKind& kind, const uint16_t* depthCodes, const uint16_t* irCodes,
                                  const uint16_t* depthMm, uint8_t rangeByte, uint8_t* out,
                                  std::size_t capacity) {
    // The head holds the type id, then a little-endian word with the payload size in its low 24
    // bits and the range byte in its top 8. The largest payload in the table, 921600 bytes, fits
    // in the 24 bits.
    const std::size_t total = 5 + kind.payloadBytes;
    if (out == nullptr || capacity < total) return 0;
    out[0] = kind.typeId;
    const uint32_t word = kind.payloadBytes | static_cast<uint32_t>(rangeByte) << 24;
    out[1] = static_cast<uint8_t>(word);
    out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word >> 16);
    out[4] = static_cast<uint8_t>(word >> 24);
    uint8_t* payload = out + 5;

    const std::size_t width = 640;
    const std::size_t height = static_cast<std::size_t>(kind.height);
    const std::size_t samples = width * height;

    // depthMm must hold a full 640 x 480 image even though only the even rows and columns are
    // read; irCodes must hold 640 x 480 codes.
    if (kind.packing == Packing::Qvga) {
        // 320x240 millimetres (every second pixel of every second row), then 640x480 IR.
        uint8_t* p = payload;
        for (std::size_t r = 0; r < 240; ++r)
            for (std::size_t c = 0; c < 320; ++c) {
                const uint16_t v = depthMm[(2 * r) * width + 2 * c];
                *p++ = static_cast<uint8_t>(v & 0xFF);
                *p++ = static_cast<uint8_t>(v >> 8);
            }
        for (std::size_t i = 0; i < samples; ++i) {
            *p++ = static_cast<uint8_t>(irCodes[i] & 0xFF);
            *p++ = static_cast<uint8_t>(irCodes[i] >> 8);
        }
        return total;
    }

    const std::size_t part = pack::packedBytes(kind.packing, samples);
    // Only one image is packed: depth when the kind carries depth, otherwise IR. The other code
    // pointer is not read.
    if (kind.arrangement == Arrangement::Single) {
        packWith(kind.packing, kind.depth ? depthCodes : irCodes, samples, payload);
        return total;
    }
    // Both images are packed into member buffers. These are reused between calls, so after the
    // first block of a given size they do not grow again.
    depthPacked_.resize(part);
    irPacked_.resize(part);
    packWith(kind.packing, depthCodes, samples, depthPacked_.data());
    packWith(kind.packing, irCodes, samples, irPacked_.data());
    const uint8_t* d = depthPacked_.data();
    const uint8_t* ir = irPacked_.data();

    switch (kind.arrangement) {
        case Arrangement::Single:
            break;
        case Arrangement::Halves:
            std::memcpy(payload, d, part);
            std::memcpy(payload + part, ir, part);
            break;
        case Arrangement::Merged2Byte: {
            // Rows of 1920 bytes (a depth row, then an IR row), each 4 bytes dealt as 2 + 2.
            uint8_t* a = payload;
            uint8_t* b = payload + part;
            const std::size_t rowBytes = part / height;  // 960
            // With Raw12 at 360 rows, part is 345600 and rowBytes is 960. The loop walks the 2 *
            // part bytes of a stream of one depth row followed by one IR row. For m = 0 it takes
            // d[0..3], so a gets d0 and d1 and b gets d2 and d3. For m = 960, col is 960 and it
            // reads IR row 0 from byte 0, writing at j = 480.
            for (std::size_t m = 0; m < 2 * part; m += 4) {
                const std::size_t row = m / (2 * rowBytes);
                const std::size_t col = m % (2 * rowBytes);
                const uint8_t* src =
                    col < rowBytes ? d + row * rowBytes + col : ir + row * rowBytes + col - rowBytes;
                const std::size_t j = m / 2;
                a[j] = src[0];
                a[j + 1] = src[1];
                b[j] = src[2];
                b[j + 1] = src[3];
            }
            break;
        }
        case Arrangement::Chunks480:
            // For Split at 480 rows, part is 460800, giving 960 chunks. Each chunk writes 960
            // output bytes: 480 of depth, then 480 of IR.
            for (std::size_t c = 0; c < part / 480; ++c) {
                std::memcpy(payload + 960 * c, d + 480 * c, 480);
                std::memcpy(payload + 960 * c + 480, ir + 480 * c, 480);
            }
            break;
        case Arrangement::RowPairs:
        case Arrangement::RowHalves: {
            // rowBytes is 960 for the 12-bit packings and 1280 for Le16, so depth row r lands at
            // output row 2r and IR row r at output row 2r + 1.
            const std::size_t rowBytes = part / height;
            for (std::size_t r = 0; r < height; ++r) {
                std::memcpy(payload + 2 * r * rowBytes, d + r * rowBytes, rowBytes);
                std::memcpy(payload + (2 * r + 1) * rowBytes, ir + r * rowBytes, rowBytes);
            }
            break;
        }
    }
    return total;
}

}  // namespace vcam
