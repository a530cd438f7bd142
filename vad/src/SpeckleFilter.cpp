/*
 * Removes depth speckles in two passes over bands of rows. markJoins writes one flag byte per
 * sample into flags_, recording which of its four neighbours are alike to it and whether the
 * sample itself is valid, meaning neither 0 nor 65535. apply then copies each sample or zeroes it.
 * A valid sample whose group has fewer than minSize members becomes 0; group size comes from a
 * bounded breadth-first search from that sample or, when minSize is above 64, from labelWhole
 * flooding every group once. On CPUs with AVX2, vector kernels handle 16 or 32 samples at a time,
 * and scalar loops finish the row ends and tails.
 */
#include "SpeckleFilter.h"

#include <algorithm>

#include "Simd.h"

namespace vad {

namespace {

// kVisited is used only by labelWhole, to mark samples that already belong to a group.
enum : uint8_t { kLeft = 1, kRight = 2, kUp = 4, kDown = 8, kValid = 16, kVisited = 32 };
constexpr uint8_t kJoins = kLeft | kRight | kUp | kDown;

// Which neighbours a sample is joined to, and whether it is valid. Two samples are alike when
// |v - c| * 100 <= min(v, c) * percent, i.e. |v - c| <= min(floor(v * percent / 100),
// floor(c * percent / 100)).
inline uint8_t joinFlags(uint16_t c, uint16_t left, uint16_t right, uint16_t up, uint16_t down,
                         uint32_t percent, uint8_t verticalMask) {
    // Example with percent 5: c = 1000 and v = 1040 give 40 * 100 = 4000 <= 1000 * 5 = 5000, so
    // they are joined.
    const auto joined = [c, percent](uint16_t v) -> uint8_t {
        const uint32_t diff = v > c ? v - c : c - v;
        const uint32_t smaller = v < c ? v : c;
        // v - 1 as uint16_t wraps 0 to 65535, and 65535 becomes 65534, so both invalid values fail
        // the < 65534 test.
        return static_cast<uint16_t>(v - 1u) < 65534u && diff * 100u <= smaller * percent ? 0xFFu : 0u;
    };
    const bool valid = static_cast<uint16_t>(c - 1u) < 65534u;
    const auto bits =
        static_cast<uint8_t>((joined(left) & kLeft) | (joined(right) & kRight) |
                             (((joined(up) & kUp) | (joined(down) & kDown)) & verticalMask) | kValid);
    // An invalid sample gets no join bits and no kValid; its neighbours refuse it through their
    // own validity test.
    return valid ? bits : uint8_t{0};
}

// Marks samples [from, to) of one row. above / below are the row itself at the image's top and
// bottom, masked out by verticalMask.
void markRow(const uint16_t* row, const uint16_t* above, const uint16_t* below, uint8_t verticalMask,
             uint8_t* flags, int width, uint32_t percent, int from, int to) {
    for (int x = from; x < to; ++x) {
        // Beyond the row's ends the neighbour is 0, which joined treats as invalid, so no join
        // crosses the side edges.
        const uint16_t left = x > 0 ? row[x - 1] : 0;
        const uint16_t right = x + 1 < width ? row[x + 1] : 0;
        // At the top and bottom rows the neighbour is the sample itself and would always join,
        // which is why verticalMask clears kUp or kDown there.
        flags[x] = joinFlags(row[x], left, right, above[x], below[x], percent, verticalMask);
    }
}

// Whether the group of sample p has at least minSize members (minSize <= 64): a search from p
// that stops there. Joins are mutual, so a smaller group is found whole.
bool reachesSize(const uint8_t* flags, int32_t p, int32_t width, int minSize) {
    // 64 slots are enough: add reports success as soon as count reaches minSize, which is at most
    // 64 here.
    int32_t found[64];
    found[0] = p;
    int count = 1;
    const auto add = [&](int32_t q) {
        // Linear duplicate check; with at most 64 members this stays cheap.
        for (int i = 0; i < count; ++i)
            if (found[i] == q) return false;
        found[count++] = q;
        return count >= minSize;
    };
    // Breadth-first: head walks the queue while add appends to it.
    for (int head = 0; head < count; ++head) {
        const int32_t q = found[head];
        const uint8_t g = flags[q];
        // Short-circuit evaluation stops at the first add that completes minSize members.
        if (((g & kLeft) && add(q - 1)) || ((g & kRight) && add(q + 1)) || ((g & kUp) && add(q - width)) ||
            ((g & kDown) && add(q + width))) {
            return true;
        }
    }
    // The queue ran out below minSize, so the whole group was found and it is too small.
    return false;
}

inline int joinCount(uint8_t f) {
    return (f & kLeft ? 1 : 0) + (f & kRight ? 1 : 0) + (f & kUp ? 1 : 0) + (f & kDown ? 1 : 0);
}

inline uint16_t keptSample(const uint8_t* flags, const uint16_t* source, std::size_t i, int32_t width,
                           int minSize) {
    const uint8_t f = flags[i];
    // A sample with k joins has k distinct joined neighbours, so its group has at least k + 1
    // members. For example, with minSize 3, two joins keep the sample without a search.
    const bool keep = (f & kValid) == 0 || joinCount(f) + 1 >= minSize ||
                      reachesSize(flags, static_cast<int32_t>(i), width, minSize);
    return keep ? source[i] : 0;
}

#ifdef VAD_HAVE_AVX2
// Precomputes floor(v * percent / 100) for every sample, so each neighbour test becomes |v - c| <=
// min(limit v, limit c); the scalar tail computes the same integer.
__attribute__((target("avx2"))) void limitsAvx2(const uint16_t* source, uint16_t* limits, std::size_t count,
                                                uint32_t percent) {
    const __m256 pct = _mm256_set1_ps(static_cast<float>(percent));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(limits + i), simd::limitOf16(v, pct));
    }
    for (; i < count; ++i)
        limits[i] = static_cast<uint16_t>(uint32_t{source[i]} * percent / 100u);
}

// All ones where v is valid and within the smaller of the two limits of c.
VAD_AVX2 __m256i joinedTo(__m256i c, __m256i limitC, const uint16_t* v, const uint16_t* limitV) {
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
    const __m256i limit =
        _mm256_min_epu16(limitC, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(limitV)));
    const __m256i diff = _mm256_sub_epi16(_mm256_max_epu16(value, c), _mm256_min_epu16(value, c));
    // AVX2 has no unsigned 16-bit greater-than, so diff <= limit is tested as min(diff, limit) ==
    // diff.
    const __m256i near = _mm256_cmpeq_epi16(_mm256_min_epu16(diff, limit), diff);
    // An invalid neighbour is never joined.
    return _mm256_andnot_si256(simd::invalidDepth(value), near);
}

VAD_AVX2 __m256i bit(__m256i mask, uint8_t b) {
    return _mm256_and_si256(mask, _mm256_set1_epi16(b));
}

// markRow for the inner samples, 16 at a time; returns the first sample it left.
__attribute__((target("avx2"))) int markRowAvx2(const uint16_t* row, const uint16_t* above,
                                                const uint16_t* below, const uint16_t* limits,
                                                const uint16_t* limitsAbove, const uint16_t* limitsBelow,
                                                uint8_t verticalMask, uint8_t* flags, int width) {
    const __m256i vertical = _mm256_set1_epi16(verticalMask);
    // The loop starts at 1 because each lane reads row[x - 1]; sample 0 is handled by the scalar
    // markRow.
    int x = 1;
    // x + 16 < width keeps the right-neighbour load of the last lane, row[x + 16], inside the row.
    for (; x + 16 < width; x += 16) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i limit = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(limits + x));
        const __m256i sides = _mm256_or_si256(bit(joinedTo(c, limit, row + x - 1, limits + x - 1), kLeft),
                                              bit(joinedTo(c, limit, row + x + 1, limits + x + 1), kRight));
        const __m256i upDown = _mm256_or_si256(bit(joinedTo(c, limit, above + x, limitsAbove + x), kUp),
                                               bit(joinedTo(c, limit, below + x, limitsBelow + x), kDown));
        const __m256i bits = _mm256_or_si256(_mm256_or_si256(sides, _mm256_and_si256(upDown, vertical)),
                                             _mm256_set1_epi16(kValid));
        // An invalid centre gets all flags cleared, as joinFlags does.
        const __m256i marks = _mm256_andnot_si256(simd::invalidDepth(c), bits);
        // packus narrows each 128-bit lane separately. The 0xD8 permute then brings the two lanes'
        // low halves together, so the low 128 bits hold the sixteen flag bytes in order; flags
        // never exceed 31, so nothing saturates.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(marks, marks), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + x), _mm256_castsi256_si128(packed));
    }
    return x;
}

// apply for samples [first, end), 32 at a time: samples that are invalid or have enough joins
// of their own are copied; the others are searched.
__attribute__((target("avx2"))) std::size_t applyAvx2(const uint8_t* flags, const uint16_t* source,
                                                      uint16_t* destination, std::size_t first,
                                                      std::size_t end, int32_t width, int minSize) {
    // A popcount table for the four join bits, repeated for both lanes because shuffle_epi8 looks
    // up within each 128-bit lane.
    const __m256i counts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2,
                                            2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    // joins > minSize - 2 is joins + 1 >= minSize, the scalar shortcut. A signed byte compare
    // holds because joins <= 4 and minSize is between 2 and 64 here.
    const __m256i enough = _mm256_set1_epi8(static_cast<char>(minSize - 2));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = first;
    for (; i + 32 <= end; i += 32) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(flags + i));
        const __m256i joins = _mm256_shuffle_epi8(counts, _mm256_and_si256(f, _mm256_set1_epi8(kJoins)));
        const __m256i invalid = _mm256_cmpeq_epi8(_mm256_and_si256(f, _mm256_set1_epi8(kValid)), zero);
        const auto plain = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(invalid, _mm256_cmpgt_epi8(joins, enough))));
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i + 16));
        // All 32 samples are copied first, and the searched ones that fail are zeroed afterwards.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i + 16), hi);
        // Visits the set bits of ~plain from the lowest up: ctz finds the lowest, and rest &= rest
        // - 1 clears it.
        for (uint32_t rest = ~plain; rest != 0; rest &= rest - 1) {
            const std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(rest));
            if (!reachesSize(flags, static_cast<int32_t>(k), width, minSize)) destination[k] = 0;
        }
    }
    // The first index not yet written, for the scalar tail in apply.
    return i;
}
#endif

}  // namespace

void SpeckleFilter::reserve(std::size_t pixels) {
    // Grows only, so a smaller later image reuses the larger buffer.
    if (flags_.size() < pixels) flags_.resize(pixels);
}

void SpeckleFilter::markJoins(const uint16_t* source, int width, int height, int percent, int y0, int y1,
                              std::vector<uint16_t>& limits) {
    const auto pct = static_cast<uint32_t>(percent);
    const std::size_t w = static_cast<std::size_t>(width);
#ifdef VAD_HAVE_AVX2
    // Limits of the band's rows and their neighbour rows.
    const int top = std::max(0, y0 - 1);
    // Limits cover rows y0 - 1 to y1, clipped to the image, so the rows above and below the band
    // have limits too; limits are indexed from row top.
    const int bottom = std::min(height, y1 + 1);
    // Width must be at least 18 for the vector loop, which starts at x = 1 and needs x + 16 <
    // width, to run even once.
    const bool vector = simd::haveAvx2() && width > 17;
    if (vector) {
        limits.resize(static_cast<std::size_t>(bottom - top) * w);
        limitsAvx2(source + top * w, limits.data(), limits.size(), pct);
    }
#else
    (void)limits;
#endif
    for (int y = y0; y < y1; ++y) {
        const uint16_t* row = source + static_cast<std::size_t>(y) * w;
        const bool first = y == 0;
        const bool last = y + 1 == height;
        const uint16_t* above = first ? row : row - w;
        const uint16_t* below = last ? row : row + w;
        // Example: in a one-row image both masks are cleared, leaving only left and right joins.
        const auto verticalMask = static_cast<uint8_t>((first ? 0 : kUp) | (last ? 0 : kDown));
        uint8_t* flags = flags_.data() + static_cast<std::size_t>(y) * w;
        int x = 0;
#ifdef VAD_HAVE_AVX2
        if (vector) {
            const uint16_t* rowLimits = limits.data() + static_cast<std::size_t>(y - top) * w;
            // Sample 0 is done by the scalar code because the vector loop starts at 1.
            markRow(row, above, below, verticalMask, flags, width, pct, 0, 1);
            // rowLimits - w is used only when y > 0, where top <= y - 1 guarantees the row lies
            // inside limits.
            x = markRowAvx2(row, above, below, rowLimits, first ? rowLimits : rowLimits - w,
                            last ? rowLimits : rowLimits + w, verticalMask, flags, width);
        }
#endif
        // Finishes the row from wherever the vector loop stopped, or does the whole row when there
        // is no vector path.
        markRow(row, above, below, verticalMask, flags, width, pct, x, width);
    }
}

void SpeckleFilter::apply(const uint16_t* source, uint16_t* destination, int width, int height, int minSize,
                          int y0, int y1) {
    const std::size_t first = static_cast<std::size_t>(y0) * width;
    const std::size_t end = static_cast<std::size_t>(y1) * width;
    if (minSize <= 1) {  // every group has at least one member
        std::copy(source + first, source + end, destination + first);
        return;
    }
    // labelWhole writes every row of the image whatever y0 and y1 are.
    if (!searchesLocally(minSize)) {
        labelWhole(source, destination, width, height, minSize);
        return;
    }
    std::size_t i = first;
#ifdef VAD_HAVE_AVX2
    if (simd::haveAvx2()) i = applyAvx2(flags_.data(), source, destination, first, end, width, minSize);
#endif
    for (; i < end; ++i)
        destination[i] = keptSample(flags_.data(), source, i, width, minSize);
}

void SpeckleFilter::labelWhole(const uint16_t* source, uint16_t* destination, int width, int height,
                               int minSize) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // Everything is copied first, and only groups that prove too small are zeroed.
    std::copy(source, source + n, destination);
    // A group holds at most n samples, so members_ can never overflow.
    if (members_.size() < n) members_.resize(n);
    uint8_t* flags = flags_.data();
    int32_t* members = members_.data();
    const auto w = static_cast<int32_t>(width);
    for (std::size_t seed = 0; seed < n; ++seed) {
        // Only samples that are exactly valid and not yet visited start a group.
        if ((flags[seed] & (kValid | kVisited)) != kValid) continue;
        flags[seed] |= kVisited;
        members[0] = static_cast<int32_t>(seed);
        std::size_t count = 1;
        const auto visit = [&](int32_t q) {
            // The visited check lets each sample enter members once, so count <= n.
            if (flags[q] & kVisited) return;
            flags[q] |= kVisited;
            members[count++] = q;
        };
        for (std::size_t head = 0; head < count; ++head) {
            const int32_t p = members[head];
            const uint8_t f = flags[p];
            if (f & kLeft) visit(p - 1);
            if (f & kRight) visit(p + 1);
            if (f & kUp) visit(p - w);
            if (f & kDown) visit(p + w);
        }
        // kVisited stays set in flags_ until markJoins rewrites each whole byte on the next frame.
        if (count < static_cast<std::size_t>(minSize))
            for (std::size_t i = 0; i < count; ++i)
                destination[members[i]] = 0;
    }
}

}  // namespace vad
