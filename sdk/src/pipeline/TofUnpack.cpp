/*
 * Unpacks 12-bit ToF samples from four byte packings into 16-bit output. Each code is either kept
 * as is or mapped through a DepthTable. Each public entry first runs an AVX2 kernel when
 * vectorised() is on. That kernel covers whole 16-sample steps and returns how many samples (or
 * 4-sample groups) it finished. A scalar loop then continues from that offset. The vector kernels
 * compute the table's mapping (integer or single-precision) instead of loading entries, and report
 * 0 done when the table is in a form they cannot express. A process-wide atomic flag, seeded from
 * a CPU check, picks the path.
 */
#include "TofUnpack.h"

#include <atomic>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOF_HAVE_X86 1
#endif

namespace tofunpack {
namespace {

// ---- Scalar kernels ------------------------------------------------------------------------

struct Identity {
    // IR path: the assembled code is stored unchanged; every kernel builds codes of at most 12
    // bits, so the narrowing keeps every bit.
    uint16_t operator()(uint32_t s) const { return static_cast<uint16_t>(s); }
};
struct Lookup {
    const uint16_t* table;
    // Depth path: each code indexes the table directly, so the table must hold an entry for every
    // code up to 0xFFF.
    uint16_t operator()(uint32_t s) const { return table[s]; }
};

// b0 and b1 carry the high 8 bits of the two samples and b2 their low nibbles, the low one for the
// first sample. Example: bytes AB CD EF give 0xABF and 0xCDE.
template <typename Map>
void raw12With(const uint8_t* __restrict src, uint32_t pairs, uint16_t* __restrict dst, Map map) {
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t b0 = src[0], b1 = src[1], b2 = src[2];
        dst[0] = map((b0 << 4) | (b2 & 0x0F));
        dst[1] = map((b1 << 4) | (b2 >> 4));
        src += 3;
        dst += 2;
    }
}

// The 24 bits read as two consecutive big-endian 12-bit fields: bytes AB CD EF give 0xABC and
// 0xDEF.
template <typename Map>
void be12With(const uint8_t* __restrict src, uint32_t pairs, uint16_t* __restrict dst, Map map) {
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t b0 = src[0], b1 = src[1], b2 = src[2];
        dst[0] = map((b0 << 4) | (b1 >> 4));
        dst[1] = map(((b1 & 0x0F) << 8) | b2);
        src += 3;
        dst += 2;
    }
}

// Each group takes 3 bytes from p and 3 from q at the same offset. p's middle byte holds the low
// nibbles of samples 0 and 1, q's last byte those of samples 2 and 3. The high bytes come from p0,
// q0, q1 and p2 in that order.
template <typename Map>
void splitWith(const uint8_t* __restrict p, const uint8_t* __restrict q, uint32_t groups,
               uint16_t* __restrict dst, Map map) {
    for (uint32_t k = 0; k < groups; ++k) {
        const uint32_t a0 = p[0], a1 = p[1], a2 = p[2];
        const uint32_t c0 = q[0], c1 = q[1], c2 = q[2];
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
        // Bytes combine little-endian and the top 4 bits are dropped, so 0x34 0xF2 gives 0x234.
        dst[i] = map((uint32_t{src[0]} | uint32_t{src[1]} << 8) & 0x0FFF);
        src += 2;
    }
}

// The table test is made once per call, so each loop is instantiated with its map inlined instead
// of branching per sample.
void raw12Scalar(const uint8_t* src, uint32_t pairs, uint16_t* dst, const DepthTable* t) {
    if (t != nullptr) {
        raw12With(src, pairs, dst, Lookup{t->data()});
    } else {
        raw12With(src, pairs, dst, Identity{});
    }
}
void be12Scalar(const uint8_t* src, uint32_t pairs, uint16_t* dst, const DepthTable* t) {
    if (t != nullptr) {
        be12With(src, pairs, dst, Lookup{t->data()});
    } else {
        be12With(src, pairs, dst, Identity{});
    }
}
void splitScalar(const uint8_t* p, const uint8_t* q, uint32_t groups, uint16_t* dst, const DepthTable* t) {
    if (t != nullptr) {
        splitWith(p, q, groups, dst, Lookup{t->data()});
    } else {
        splitWith(p, q, groups, dst, Identity{});
    }
}
void le16Scalar(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* t) {
    if (t != nullptr) {
        le16With(src, samples, dst, Lookup{t->data()});
    } else {
        le16With(src, samples, dst, Identity{});
    }
}

#ifdef TOF_HAVE_X86
// ---- AVX2 kernels: 16 samples per step ---------------------------------------------------
//
// Each sample is gathered as a 16-bit word w of two bytes and then s = ((w >> 4) & m1) | (w & m2),
// which covers every packing: (hi b0, lo b2) with m1 0x0FF0, m2 0x000F gives b0*16 + (b2 & 15);
// (hi b1, lo b2) with m1 0x0FFF gives b1*16 + (b2 >> 4); (hi b1, lo b2) with m2 0x0FFF gives
// (b1 & 15)*256 + b2.

#define TOF_AVX2 __attribute__((target("avx2")))

// Which form store16 applies: kKeep stores codes as they are; the other two compute depth instead
// of loading table entries.
enum Mapping { kKeep = 0, kInteger = 1, kFloat = 2 };

// DepthTable parameters broadcast to all lanes, built by depthParams once per call; for kKeep it
// stays zeroed and unused.
struct Avx2Depth {
    __m256i firstInvalidLess1, invalid;
    __m256i factor, offsetUp, offsetDown;  // integer form
    __m256 step, half, offset;             // single-precision form
    __m256i zero;
};

TOF_AVX2 inline Avx2Depth depthParams(const DepthTable& t) {
    Avx2Depth d;
    // Holding firstInvalid - 1 lets one greater-than compare select codes at or above
    // firstInvalid; firstInvalid 4096 gives 4095, which no 12-bit code exceeds.
    d.firstInvalidLess1 = _mm256_set1_epi16(static_cast<int16_t>(static_cast<int32_t>(t.firstInvalid) - 1));
    d.invalid = _mm256_set1_epi16(-1);
    d.factor = _mm256_set1_epi16(static_cast<int16_t>(t.depthMax));
    // The signed offset is split into a non-negative add and a non-negative subtract, so
    // saturating unsigned arithmetic can apply it: offsetMm -30 gives offsetUp 0 and offsetDown
    // 30.
    d.offsetUp = _mm256_set1_epi16(static_cast<int16_t>(t.offsetMm > 0 ? t.offsetMm : 0));
    d.offsetDown = _mm256_set1_epi16(static_cast<int16_t>(t.offsetMm < 0 ? -int32_t{t.offsetMm} : 0));
    d.step = _mm256_set1_ps(t.step);
    d.half = _mm256_set1_ps(0.5f);
    d.offset = _mm256_set1_ps(t.offset);
    d.zero = _mm256_setzero_si256();
    return d;
}

// The table's own computation on 8 codes (32-bit lanes): the same single-precision operations.
TOF_AVX2 inline __m256i depthFloat8(__m256i codes, const Avx2Depth& d) {
    // Adds step-scaled code, then 0.5, then offset, truncates toward zero and floors at 0.
    // Example: code 100, step 2.5, offset 0 gives 250.5, stored as 250.
    __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(codes), d.step);
    f = _mm256_add_ps(f, d.half);
    f = _mm256_add_ps(f, d.offset);
    return _mm256_max_epi32(_mm256_cvttps_epi32(f), d.zero);
}

template <int kMapping>
TOF_AVX2 inline void store16(uint16_t* dst, __m256i samples, const Avx2Depth& d) {
    // kMapping is a template constant, so for kKeep the whole mapping drops out and codes are
    // stored directly.
    if (kMapping != kKeep) {
        // Codes are 12-bit, so a signed compare finds those at or past the first invalid one.
        const __m256i invalid = _mm256_and_si256(_mm256_cmpgt_epi16(samples, d.firstInvalidLess1), d.invalid);
        if (kMapping == kInteger) {
            // (i * depthMax + 2048) >> 12 as the high half of (16 i) * depthMax, rounded by the low half.
            const __m256i x = _mm256_slli_epi16(samples, 4);
            // Shifting first makes the high half equal the product divided by 4096, and fits
            // because codes are at most 0xFFF. Bit 15 of the low half is the half unit that
            // rounds. Example: code 1, depthMax 3000: x 16, product 48000, high 0, low 0xBB80 has
            // bit 15 set, so base is 1 (0.73 rounded up).
            const __m256i high = _mm256_mulhi_epu16(x, d.factor);
            const __m256i low = _mm256_mullo_epi16(x, d.factor);
            const __m256i base = _mm256_add_epi16(high, _mm256_srli_epi16(low, 15));
            // Saturating add then subtract keeps results in 0..65535, so a negative offset cannot
            // wrap a small depth to a large one.
            samples = _mm256_subs_epu16(_mm256_adds_epu16(base, d.offsetUp), d.offsetDown);
        } else {
            const __m256i lo = depthFloat8(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(samples)), d);
            const __m256i hi = depthFloat8(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(samples, 1)), d);
            // packus_epi32 saturates to 0..65535 but interleaves the halves per 128-bit lane;
            // reordering 64-bit blocks as 0, 2, 1, 3 restores sample order.
            samples = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        }
        // Invalid lanes end as 0xFFFF whatever the mapping produced.
        samples = _mm256_or_si256(samples, invalid);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), samples);
}

// Each shuffle index pair makes a word with the first index as low byte and the second as high;
// the masks then pick nibbles per word. The RAW12 pair (2, 0) gives w = b0*256 + b2, and m1
// 0x0FF0, m2 0x000F leave b0*16 + (b2 & 15).
TOF_AVX2 inline __m256i words(__m256i bytes, __m256i shuffle, __m256i m1, __m256i m2) {
    const __m256i w = _mm256_shuffle_epi8(bytes, shuffle);
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 4), m1), _mm256_and_si256(w, m2));
}

// 3-byte pairs (RAW12 and big-endian): 24 bytes give 16 samples (a 32-byte load).
template <int kMapping, bool kBigEndian>
TOF_AVX2 uint32_t pairsAvx2(const uint8_t* src, uint32_t samples, uint16_t* dst, const Avx2Depth& d,
                            uint64_t readable) {
    // Each 128-bit lane must see its own 12 bytes: lane 0 gets bytes 0-15, lane 1 bytes 12-27, and
    // the shuffle indices stay within 0-11.
    const __m256i perm = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);  // lane 1 starts at byte 12
    const __m256i shuffle = kBigEndian ? _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10)
                                       : _mm256_setr_epi8(2, 0, 2, 1, 5, 3, 5, 4, 8, 6, 8, 7, 11, 9, 11, 10,
                                                          2, 0, 2, 1, 5, 3, 5, 4, 8, 6, 8, 7, 11, 9, 11, 10);
    // As 32-bit constants the masks alternate per 16-bit word. RAW12 uses m1 0x0FF0, m2 0x000F for
    // even samples and m1 0x0FFF, m2 0 for odd ones. Big-endian uses m1 0x0FFF for even samples
    // and m2 0x0FFF for odd ones.
    const __m256i m1 = kBigEndian ? _mm256_set1_epi32(0x00000FFF) : _mm256_set1_epi32(0x0FFF0FF0);
    const __m256i m2 = kBigEndian ? _mm256_set1_epi32(0x0FFF0000) : _mm256_set1_epi32(0x0000000F);
    uint32_t i = 0;
    // Each step reads 32 bytes but uses 24, so it runs only while those 32 stay within readable.
    // Example: 640 samples with slack 0 give readable 960. At i 624 the load would end at 968, so
    // 624 samples are done here and the scalar loop takes the last 16. Slack 8 lets all 640 run
    // here.
    for (; i + 16 <= samples && uint64_t{i} / 2 * 3 + 32 <= readable; i += 16) {
        const __m256i x = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i / 2 * 3)), perm);
        store16<kMapping>(dst + i, words(x, shuffle, m1, m2), d);
    }
    // A multiple of 16, hence even, so callers can turn it into a byte offset as done / 2 * 3.
    return i;
}

// Lane 0 holds P[0..7] and Q[0..7] (groups 0 and 1), lane 1 P[4..11] and Q[4..11] (groups 2, 3).
template <int kMapping>
TOF_AVX2 uint32_t splitAvx2(const uint8_t* p, const uint8_t* q, uint32_t groups, uint16_t* dst,
                            const Avx2Depth& d, uint64_t readable) {
    // Dwords 0-3 hold P bytes 0-15 and dwords 4-7 hold Q bytes 0-15; the permutation builds the
    // lane layout above so one shuffle serves two groups per lane.
    const __m256i perm = _mm256_setr_epi32(0, 1, 4, 5, 1, 2, 5, 6);
    // Per group the words take (low, high) bytes (p1, p0), (p1, q0), (q2, q1), (q2, p2), matching
    // splitWith's four samples; lane 1 indices are shifted by 2 because its bytes start at P4 and
    // Q4.
    const __m256i shuffle = _mm256_setr_epi8(1, 0, 1, 8, 10, 9, 10, 2, 4, 3, 4, 11, 13, 12, 13, 5,  //
                                             3, 2, 3, 10, 12, 11, 12, 4, 6, 5, 6, 13, 15, 14, 15, 7);
    const __m256i m1 = _mm256_set1_epi32(0x0FFF0FF0);
    const __m256i m2 = _mm256_set1_epi32(0x0000000F);
    uint32_t k = 0;
    // Each step loads 16 bytes from each half but uses 12, so k*3 + 16 must stay within readable,
    // which counts slack behind both halves.
    for (; k + 4 <= groups && uint64_t{k} * 3 + 16 <= readable; k += 4) {
        const __m256i pq = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * 3))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k * 3)), 1);
        store16<kMapping>(dst + k * 4, words(_mm256_permutevar8x32_epi32(pq, perm), shuffle, m1, m2), d);
    }
    return k;
}

template <int kMapping>
TOF_AVX2 uint32_t le16Avx2(const uint8_t* src, uint32_t samples, uint16_t* dst, const Avx2Depth& d) {
    const __m256i mask = _mm256_set1_epi16(0x0FFF);
    uint32_t i = 0;
    // Sixteen samples are exactly 32 bytes, so no over-read bound is needed.
    for (; i + 16 <= samples; i += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
        store16<kMapping>(dst + i, _mm256_and_si256(x, mask), d);
    }
    return i;
}

// How a table's entries are made in the vector kernels; -1: look every entry up instead.
int mappingOf(const DepthTable* t) {
    if (t == nullptr) return kKeep;
    // -1 makes withMapping report nothing done, so the scalar lookup covers the whole block.
    if (!t->invalidSuffix) return -1;
    return t->integerExact ? kInteger : kFloat;
}

// Runs a kernel with its mapping as a compile-time choice; returns the samples (or groups) done.
template <typename Kernel>
TOF_AVX2 uint32_t withMapping(const DepthTable* t, Kernel kernel) {
    const int mapping = mappingOf(t);
    if (mapping < 0) return 0;
    Avx2Depth d{};
    if (mapping != kKeep) d = depthParams(*t);
    // The switch turns the runtime mapping into a template argument, so each kernel is compiled
    // once per mapping with store16's branches resolved.
    switch (mapping) {
        case kInteger:
            return kernel(std::integral_constant<int, kInteger>{}, d);
        case kFloat:
            return kernel(std::integral_constant<int, kFloat>{}, d);
        default:
            return kernel(std::integral_constant<int, kKeep>{}, d);
    }
}

TOF_AVX2 uint32_t raw12Vector(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* t,
                              uint64_t readable) {
    // The auto parameter receives the integral_constant, whose value selects the kernel
    // instantiation.
    return withMapping(t, [&](auto m, const Avx2Depth& d) {
        return pairsAvx2<decltype(m)::value, false>(src, samples, dst, d, readable);
    });
}
TOF_AVX2 uint32_t be12Vector(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* t,
                             uint64_t readable) {
    return withMapping(t, [&](auto m, const Avx2Depth& d) {
        return pairsAvx2<decltype(m)::value, true>(src, samples, dst, d, readable);
    });
}
TOF_AVX2 uint32_t splitVector(const uint8_t* p, const uint8_t* q, uint32_t groups, uint16_t* dst,
                              const DepthTable* t, uint64_t readable) {
    return withMapping(t, [&](auto m, const Avx2Depth& d) {
        return splitAvx2<decltype(m)::value>(p, q, groups, dst, d, readable);
    });
}
TOF_AVX2 uint32_t le16Vector(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* t) {
    return withMapping(
        t, [&](auto m, const Avx2Depth& d) { return le16Avx2<decltype(m)::value>(src, samples, dst, d); });
}

bool cpuHasAvx2() {
    return __builtin_cpu_supports("avx2");
}
#else
bool cpuHasAvx2() {
    return false;
}
#endif

std::atomic<bool>& useVectors() {
    // A function-local static is initialised once, on first use, from the CPU check; every later
    // call shares this flag.
    static std::atomic<bool> on{cpuHasAvx2()};
    return on;
}

}  // namespace

bool vectorised() {
    // Read once per call, so a concurrent setVectorised affects only later calls.
    return useVectors().load(std::memory_order_relaxed);
}

void setVectorised(bool on) {
    // Requests are ANDed with the CPU check, so the vector path can be turned off but never on
    // where AVX2 is missing.
    useVectors().store(on && cpuHasAvx2());
}

void raw12(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* table, uint32_t slack) {
    uint32_t done = 0;
#ifdef TOF_HAVE_X86
    // readable is the block's packed bytes plus slack, computed in 64 bits so the sum cannot
    // overflow.
    if (vectorised()) done = raw12Vector(src, samples, dst, table, uint64_t{samples} / 2 * 3 + slack);
#endif
    // The remainder starts done samples in, done / 2 * 3 bytes into src; samples must be even
    // since the scalar loop works in whole pairs.
    raw12Scalar(src + done / 2 * 3, (samples - done) / 2, dst + done, table);
}

void be12(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* table, uint32_t slack) {
    uint32_t done = 0;
#ifdef TOF_HAVE_X86
    if (vectorised()) done = be12Vector(src, samples, dst, table, uint64_t{samples} / 2 * 3 + slack);
#endif
    be12Scalar(src + done / 2 * 3, (samples - done) / 2, dst + done, table);
}

void split(const uint8_t* p, const uint8_t* q, uint32_t groups, uint16_t* dst, const DepthTable* table,
           uint32_t slack) {
    uint32_t done = 0;
#ifdef TOF_HAVE_X86
    if (vectorised()) done = splitVector(p, q, groups, dst, table, uint64_t{groups} * 3 + slack);
#endif
    // Here done counts groups: 3 bytes per group in each half and 4 output samples.
    splitScalar(p + done * 3, q + done * 3, groups - done, dst + done * 4, table);
}

void le16(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* table) {
    uint32_t done = 0;
#ifdef TOF_HAVE_X86
    if (vectorised()) done = le16Vector(src, samples, dst, table);
#endif
    // le16 takes no slack because its vector step never reads beyond the samples it converts.
    le16Scalar(src + 2 * done, samples - done, dst + done, table);
}

}  // namespace tofunpack
