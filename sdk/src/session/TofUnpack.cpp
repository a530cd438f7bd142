/*
 * Unpacks 12-bit samples from packed byte layouts into 16-bit values, optionally passing each one
 * through a lookup table. Each public function chooses Lookup or Identity once, so the inner loop
 * is instantiated per mapping and has no per-sample branch. raw12 and be12 turn every 3 bytes into
 * 2 samples, and split interleaves two 3-byte streams into 4 samples. le16 keeps the low 12 bits
 * of each little-endian 16-bit word.
 */
#include "TofUnpack.h"

namespace tofunpack {
namespace {

// Every unpacker yields values from 0 to 0xFFF, so a Lookup table needs 4096 entries.
struct Identity {
    uint16_t operator()(uint32_t s) const { return static_cast<uint16_t>(s); }
};
struct Lookup {
    const uint16_t* table;
    uint16_t operator()(uint32_t s) const { return table[s]; }
};

template <typename Map>
void raw12With(const uint8_t* __restrict src, uint32_t pairs, uint16_t* __restrict dst, Map map) {
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t b0 = src[0], b1 = src[1], b2 = src[2];
        // The first and second bytes hold the high 8 bits of the two samples, and the third byte
        // carries both low nibbles, the first sample's in its low half. For example, 0xAB 0xCD
        // 0xEF give 0xABF and 0xCDE.
        dst[0] = map((b0 << 4) | (b2 & 0x0F));
        dst[1] = map((b1 << 4) | (b2 >> 4));
        src += 3;
        dst += 2;
    }
}

template <typename Map>
void be12With(const uint8_t* __restrict src, uint32_t pairs, uint16_t* __restrict dst, Map map) {
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t b0 = src[0], b1 = src[1], b2 = src[2];
        // The two samples sit back to back in the 24 bits, so 0xAB 0xCD 0xEF give 0xABC and 0xDEF.
        dst[0] = map((b0 << 4) | (b1 >> 4));
        dst[1] = map(((b1 & 0x0F) << 8) | b2);
        src += 3;
        dst += 2;
    }
}

template <typename Map>
void splitWith(const uint8_t* __restrict p, const uint8_t* __restrict q, uint32_t groups,
               uint16_t* __restrict dst, Map map) {
    for (uint32_t k = 0; k < groups; ++k) {
        const uint32_t a0 = p[0], a1 = p[1], a2 = p[2];
        const uint32_t c0 = q[0], c1 = q[1], c2 = q[2];
        // The high bytes come from p, q, q, p in that order. The low nibbles come from p's second
        // byte for the first two samples and from q's third byte for the last two.
        dst[0] = map((a0 << 4) | (a1 & 0x0F));
        dst[1] = map((c0 << 4) | (a1 >> 4));
        dst[2] = map((c1 << 4) | (c2 & 0x0F));
        dst[3] = map((a2 << 4) | (c2 >> 4));
        p += 3;
        q += 3;
        dst += 4;
    }
}

template <typename Map>
void le16With(const uint8_t* __restrict src, uint32_t samples, uint16_t* __restrict dst, Map map) {
    for (uint32_t i = 0; i < samples; ++i) {
        dst[i] = map((uint32_t{src[0]} | uint32_t{src[1]} << 8) & 0x0FFF);
        src += 2;
    }
}

}  // namespace

void raw12(const uint8_t* src, uint32_t samples, uint16_t* dst, const uint16_t* table) {
    if (table != nullptr) {
        // Takes samples / 2 pairs, so with an odd count the last entry of dst is not written.
        raw12With(src, samples / 2, dst, Lookup{table});
    } else {
        raw12With(src, samples / 2, dst, Identity{});
    }
}

void be12(const uint8_t* src, uint32_t samples, uint16_t* dst, const uint16_t* table) {
    if (table != nullptr) {
        be12With(src, samples / 2, dst, Lookup{table});
    } else {
        be12With(src, samples / 2, dst, Identity{});
    }
}

void split(const uint8_t* p, const uint8_t* q, uint32_t groups, uint16_t* dst, const uint16_t* table) {
    if (table != nullptr) {
        splitWith(p, q, groups, dst, Lookup{table});
    } else {
        splitWith(p, q, groups, dst, Identity{});
    }
}

void le16(const uint8_t* src, uint32_t samples, uint16_t* dst, const uint16_t* table) {
    if (table != nullptr) {
        le16With(src, samples, dst, Lookup{table});
    } else {
        le16With(src, samples, dst, Identity{});
    }
}

}  // namespace tofunpack
