/*
 * Fuses per-pixel depth samples taken in two or three ranges into one depth per pixel. build
 * derives a new immutable configuration from a WDR record. It sorts the ranges into near, mid and
 * far, takes each range's limits from limitsOf, and places transfer zones where neighbouring
 * ranges overlap; with three ranges it also fills per-value class tables. fuse then sets each
 * output to one input, the average of two, or zero by class rules. When tofunpack::vectorised() is
 * on, an AVX2 kernel derives the classes by compares for whole 16-sample steps, and a scalar loop
 * does the rest, or everything when thresholds don't fit.
 */
#include "WdrFusion.h"

#include <algorithm>

#include "TofUnpack.h"
#include "device/LogCustom.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define WDR_HAVE_X86 1
#endif

namespace {

// What a sample becomes: one input or the average of a pair; kUnknown marks combinations no rule
// covers and, like kZero, yields 0 in apply.
enum Action : uint8_t { kZero, kNear, kMid, kFar, kAvgNearMid, kAvgFarMid, kAvgNearFar, kUnknown };

// Class codes per range as fillClassTables assigns them: near 0-3, mid 0-6, far 0-3.
constexpr uint32_t kNearClasses = 4;
constexpr uint32_t kMidClasses = 7;
constexpr uint32_t kFarClasses = 4;

// Average of two samples without overflow, truncated.
inline uint16_t avg(uint16_t a, uint16_t b) {
    // Equals floor((a + b) / 2) without widening: the shared bits plus half the differing ones.
    // Example: 65535 and 65533 give 65533 + 1 = 65534.
    return static_cast<uint16_t>((a & b) + ((a ^ b) >> 1));
}

// What a sample becomes for each (near, mid, far) class code: the priority rules (near class 1,
// then mid class 4, then far class 3) folded into the table of the remaining combinations.
struct ThreeRangeActions {
    // Indexed [near class][mid class][far class].
    uint8_t action[kNearClasses][kMidClasses][kFarClasses];

    // constexpr, so kThreeRange is built at compile time. The rows fill far classes 0-2; the three
    // loops then apply the priority rules. Each later loop skips entries an earlier rule owns, so
    // near class 1 beats mid class 4, which beats far class 3.
    constexpr ThreeRangeActions() : action{} {
        for (auto& a : action)
            for (auto& b : a)
                for (auto& c : b)
                    c = kUnknown;
        struct Row {
            uint8_t a, b;
            Action c0, c1, c2;
        };
        // Mid class 3 has no row and fillClassTables never assigns it, so those entries stay
        // kUnknown except under far class 3.
        constexpr Row rows[] = {
            {0, 0, kZero, kFar, kFar},
            {0, 1, kMid, kAvgFarMid, kAvgFarMid},
            {0, 2, kMid, kAvgFarMid, kAvgFarMid},
            {0, 5, kMid, kAvgFarMid, kAvgFarMid},
            {0, 6, kMid, kZero, kAvgFarMid},
            {2, 0, kZero, kZero, kZero},
            {2, 1, kAvgNearMid, kAvgNearMid, kAvgNearMid},
            {2, 2, kAvgNearMid, kAvgNearMid, kAvgNearMid},
            {2, 5, kZero, kAvgNearMid, kAvgNearMid},
            {2, 6, kZero, kZero, kAvgNearFar},
            {3, 0, kNear, kZero, kZero},
            {3, 1, kZero, kZero, kZero},
            {3, 2, kAvgNearMid, kAvgNearMid, kAvgNearMid},
            {3, 5, kZero, kAvgFarMid, kAvgFarMid},
            {3, 6, kZero, kZero, kAvgFarMid},
        };
        for (const Row& r : rows) {
            action[r.a][r.b][0] = r.c0;
            action[r.a][r.b][1] = r.c1;
            action[r.a][r.b][2] = r.c2;
        }
        for (uint32_t b = 0; b < kMidClasses; ++b)
            for (uint32_t c = 0; c < kFarClasses; ++c)
                action[1][b][c] = kNear;
        for (uint32_t a = 0; a < kNearClasses; ++a)
            for (uint32_t c = 0; c < kFarClasses; ++c)
                if (a != 1) action[a][4][c] = kMid;
        for (uint32_t a = 0; a < kNearClasses; ++a)
            for (uint32_t b = 0; b < kMidClasses; ++b)
                if (a != 1 && b != 4) action[a][b][3] = kFar;
    }
};

constexpr ThreeRangeActions kThreeRange{};

inline uint16_t apply(uint8_t action, uint16_t n, uint16_t m, uint16_t f) {
    switch (action) {
        case kNear:
            return n;
        case kMid:
            return m;
        case kFar:
            return f;
        case kAvgNearMid:
            return avg(n, m);
        case kAvgFarMid:
            return avg(f, m);
        case kAvgNearFar:
            return avg(n, f);
        default:
            // kZero and kUnknown both yield 0.
            return 0;
    }
}

// Thresholds of the zone where a lower range (limit upper) and a higher one (limit lower) overlap.
// False when the overlap is too small to fuse across.
bool transferZone(int32_t upper, int32_t lower, int32_t* low, int32_t* high) {
    // d is the overlap width: the lower range's max minus the higher range's min.
    const int32_t d = upper - lower;
    // Wide overlap: a 200-wide zone centred on the overlap midpoint. Example: upper 1500, lower
    // 1000 give centre 1250 and zone 1150..1350.
    if (d > 200) {
        const int32_t sum = upper + lower;
        // Integer division truncates toward zero, so negative sums are rounded down separately:
        // sum -3 gives -2, the floor of -1.5.
        const int32_t c = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);  // toward minus infinity
        *low = c - 100;
        *high = c + 100;
        return true;
    }
    // Narrow overlap: the overlap shrunk by 2 at each end, e.g. 1000..1100 gives 1002..1098.
    if (d > 20) {
        *low = lower + 2;
        *high = upper - 2;
        return true;
    }
    // Overlaps of 20 or less leave low and high unwritten.
    return false;
}

#ifdef WDR_HAVE_X86
// ---- AVX2 kernels: 16 samples per step ---------------------------------------------------
//
// Samples are compared as signed 16-bit lanes after flipping their top bit.

#define WDR_AVX2 __attribute__((target("avx2")))

// A threshold in the biased sample space: every comparison is one signed 16-bit compare.
WDR_AVX2 inline __m256i bound(int32_t threshold) {
    // Clamping then flipping the top bit maps 0..65535 onto -32768..32767 in the same order, so
    // signed compares act as unsigned ones: 0 becomes 0x8000, 65535 becomes 0x7FFF.
    const int32_t t = std::clamp(threshold, 0, 65535);
    return _mm256_set1_epi16(static_cast<int16_t>(t ^ 0x8000));
}

// v > t (t not below 0), v biased.
WDR_AVX2 inline __m256i over(__m256i v, __m256i t) {
    return _mm256_cmpgt_epi16(v, t);
}

// v < t (t not above 65535), v biased.
WDR_AVX2 inline __m256i below(__m256i v, __m256i t) {
    return _mm256_cmpgt_epi16(t, v);
}

// Whether the thresholds fit the one-compare forms; the plain loop takes the rest.
inline bool overFits(std::initializer_list<int32_t> ts) {
    // over is exact only for thresholds of 0 or more. A threshold of -1 would clamp to 0 and make
    // v > 0 false for v = 0, though v > -1 holds. A threshold above 65535 clamps to 65535 and
    // still excludes every sample, so that side needs no check; belowFits is the mirror case.
    return std::all_of(ts.begin(), ts.end(), [](int32_t t) { return t >= 0; });
}
inline bool belowFits(std::initializer_list<int32_t> ts) {
    return std::all_of(ts.begin(), ts.end(), [](int32_t t) { return t <= 65535; });
}

WDR_AVX2 inline __m256i andNot(__m256i notThis, __m256i but) {
    return _mm256_andnot_si256(notThis, but);
}

WDR_AVX2 inline __m256i both(__m256i x, __m256i y) {
    return _mm256_and_si256(x, y);
}

WDR_AVX2 inline __m256i either(__m256i x, __m256i y) {
    return _mm256_or_si256(x, y);
}

WDR_AVX2 inline __m256i average(__m256i a, __m256i b) {
    // The same floor average as avg, per 16-bit lane.
    return _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srli_epi16(_mm256_xor_si256(a, b), 1));
}

WDR_AVX2 inline __m256i pick(__m256i current, __m256i value, __m256i mask) {
    // A byte-wise blend works per sample because compare masks are all ones or all zeros across
    // each 16-bit lane.
    return _mm256_blendv_epi8(current, value, mask);
}

// Returns the samples done (a multiple of 16).
WDR_AVX2 uint32_t fuseTwoAvx2(const uint16_t* nearSamples, const uint16_t* midSamples, uint16_t* out,
                              uint32_t n, int32_t nearMax, int32_t midMin, int32_t low, int32_t high) {
    // Returning 0 leaves every sample to fuse's scalar loop.
    if (!overFits({nearMax, high}) || !belowFits({midMin, low})) return 0;
    const __m256i overNearMax = bound(nearMax);
    const __m256i belowMidMin = bound(midMin);
    const __m256i belowLow = bound(low);
    const __m256i overHigh = bound(high);
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i ns = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nearSamples + i));
        const __m256i ms = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(midSamples + i));
        // The biased copies serve only the compares; averages and stored values use the raw
        // samples.
        const __m256i nb = _mm256_xor_si256(ns, bias);
        const __m256i mb = _mm256_xor_si256(ms, bias);
        const __m256i nOut = over(nb, overNearMax);
        const __m256i nBelow = below(nb, belowLow);
        const __m256i nLow = andNot(nOut, nBelow);
        const __m256i nHigh = andNot(_mm256_or_si256(nOut, nBelow), over(nb, overHigh));
        const __m256i mOut = below(mb, belowMidMin);
        const __m256i mBelow = below(mb, belowLow);
        const __m256i mLow = andNot(mOut, mBelow);
        const __m256i mHigh = andNot(_mm256_or_si256(mOut, mBelow), over(mb, overHigh));
        __m256i v = average(ns, ms);
        // The picks follow the scalar loop's order, each later one overriding: zero for near high
        // with mid low, then mid high, mid out, near out, near low. Example, near max 1500, mid
        // min 1000, zone 1150..1350: near 1400 with mid 1100 gives 0; near 1200 with mid 1210
        // gives 1205.
        v = andNot(_mm256_and_si256(nHigh, mLow), v);
        v = pick(v, ms, mHigh);
        v = pick(v, ns, mOut);
        // Where both samples are out, mOut clears the mid sample, so 0 is stored.
        v = pick(v, andNot(mOut, ms), nOut);
        v = pick(v, ns, nLow);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    return i;
}

// The three-range rules over the classes the tables hold, computed from the same limits and zones.
WDR_AVX2 uint32_t fuseThreeAvx2(const uint16_t* nearSamples, const uint16_t* midSamples,
                                const uint16_t* farSamples, uint16_t* out, uint32_t n, const WdrFusion& w) {
    // All eight thresholds must fit the one-compare forms or the whole block goes to the table
    // loop.
    if (!overFits({w.nearLimits().max, w.nearMidHigh(), w.midLimits().max, w.midFarHigh()}) ||
        !belowFits({w.nearMidLow(), w.midLimits().min, w.midFarLow(), w.farLimits().min}))
        return 0;
    const __m256i overNearMax = bound(w.nearLimits().max);
    const __m256i belowNearMidLow = bound(w.nearMidLow());
    const __m256i overNearMidHigh = bound(w.nearMidHigh());
    const __m256i belowMidMin = bound(w.midLimits().min);
    const __m256i overMidMax = bound(w.midLimits().max);
    const __m256i belowMidFarLow = bound(w.midFarLow());
    const __m256i overMidFarHigh = bound(w.midFarHigh());
    const __m256i belowFarMin = bound(w.farLimits().min);
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i ones = _mm256_set1_epi16(-1);
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i ns = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nearSamples + i));
        const __m256i ms = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(midSamples + i));
        const __m256i fs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(farSamples + i));
        const __m256i nb = _mm256_xor_si256(ns, bias);
        const __m256i mb = _mm256_xor_si256(ms, bias);
        const __m256i fb = _mm256_xor_si256(fs, bias);

        // The priority rules first: near class 1, mid class 4, far class 3. Most blocks are settled
        // by them alone.
        const __m256i a0 = over(nb, overNearMax);
        const __m256i nBelow = below(nb, belowNearMidLow);
        const __m256i a1 = andNot(a0, nBelow);
        // Mid class 0: the mid sample is outside its range's limits.
        const __m256i b0 = _mm256_or_si256(below(mb, belowMidMin), over(mb, overMidMax));
        const __m256i mOverZone = over(mb, overNearMidHigh);
        const __m256i mBelowFar = below(mb, belowMidFarLow);
        const __m256i midOn = andNot(b0, mOverZone);  // above the near-mid zone, in range
        // Mid class 4: in range, above the near-mid zone and below the mid-far zone.
        const __m256i b4 = _mm256_and_si256(midOn, mBelowFar);
        const __m256i c0 = below(fb, belowFarMin);
        const __m256i fBelow = below(fb, belowMidFarLow);
        const __m256i fOverZone = over(fb, overMidFarHigh);
        // Far class 3: not below far min or midFarLow, and above midFarHigh.
        const __m256i c3 = andNot(_mm256_or_si256(c0, fBelow), fOverZone);
        const __m256i settled = either(either(a1, b4), c3);
        // testc gives 1 only when every bit of settled is set, i.e. each lane has a priority
        // class. Lanes that are neither a1 nor b4 must then be c3, so fs is the base.
        if (_mm256_testc_si256(settled, ones)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pick(pick(fs, ms, b4), ns, a1));
            continue;
        }

        // The rest, for the lanes the priority rules leave: near class 1, mid class 4 and far class 3
        // are ruled out there, which the masks below take for granted.
        const __m256i nHigh = over(nb, overNearMidHigh);
        const __m256i a3 = andNot(a0, nHigh);
        // a2 also covers near class 1 lanes; the final a1 pick overwrites them, so the overlap
        // never reaches the output.
        const __m256i a2 = andNot(either(a0, nHigh), ones);
        const __m256i mBelow = below(mb, belowNearMidLow);
        const __m256i mOverFarZone = over(mb, overMidFarHigh);
        // Mid classes 1 and 2: in range and not above nearMidHigh.
        const __m256i b12 = andNot(b0, either(mBelow, andNot(mOverZone, ones)));
        const __m256i b2 = andNot(either(b0, either(mBelow, mOverZone)), ones);
        const __m256i b5 = andNot(mOverFarZone, midOn);
        const __m256i b6 = both(midOn, mOverFarZone);
        // c12 and c2 also include far class 3 lanes, which the c3 pick replaces later.
        const __m256i c12 = andNot(c0, ones);
        const __m256i c2 = andNot(either(c0, fBelow), ones);

        // Near-mid average where the rows for (2,1), (2,2) and (3,2) say so for any far class, and
        // where the (2,5) row does for far classes 1 and 2.
        const __m256i takeNearMid = either(either(both(a2, b12), both(a3, b2)), both(both(a2, b5), c12));
        // Far-mid average for near 0 or 3 with mid 5 and far 1-2, or mid 6 with far 2, and for
        // near 0 with mid 1-2 and far 1-2.
        const __m256i takeFarMid =
            either(andNot(a2, either(both(b5, c12), both(b6, c2))), both(both(a0, b12), c12));
        const __m256i takeNearFar = both(both(a2, b6), c2);
        const __m256i takeMid = andNot(b0, both(a0, c0));
        const __m256i takeFar = both(both(a0, b0), c12);
        const __m256i takeNear = both(both(a3, b0), c0);

        // Lanes no mask selects keep 0, matching kZero cells.
        __m256i v = _mm256_setzero_si256();
        v = pick(v, average(ns, ms), takeNearMid);
        v = pick(v, average(fs, ms), takeFarMid);
        v = pick(v, average(ns, fs), takeNearFar);
        v = pick(v, ms, takeMid);
        v = pick(v, fs, takeFar);
        v = pick(v, ns, takeNear);
        // The priority rules last: near class 1, then mid class 4, then far class 3.
        v = pick(v, fs, c3);
        v = pick(v, ms, b4);
        v = pick(v, ns, a1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    return i;
}
#endif

}  // namespace

// Defaults to a two-range record over ranges 0 and 2; the three table pointers share one default
// table so none is null.
WdrFusion::WdrFusion() {
    record_.totalRange = 2;
    record_.range1 = 0;
    record_.range1Count = 1;
    record_.range2 = 2;
    record_.range2Count = 1;
    auto zero = std::make_shared<const ClassTable>();
    nearTable_ = midTable_ = farTable_ = zero;
}

bool WdrFusion::rangesValid(const MxWDROutputMode& record) {
    // Only the low byte names the range; the far range is used by any record but a two-range one.
    const uint32_t r1 = static_cast<uint32_t>(record.range1) & 0xFF;
    const uint32_t r2 = static_cast<uint32_t>(record.range2) & 0xFF;
    const uint32_t r3 = static_cast<uint32_t>(record.range3) & 0xFF;
    return r1 <= kMaxRange && r2 <= kMaxRange && (record.totalRange == 2 || r3 <= kMaxRange);
}

std::shared_ptr<const WdrFusion> WdrFusion::build(const WdrFusion& previous, MxWDROutputMode& record,
                                                  const LimitsOf& limitsOf) {
    // Invalid ranges are logged and nothing is built.
    if (!rangesValid(record)) {
        MX_LOG("WDR ranges %d %d %d: a range above %u is invalid.\n", record.range1, record.range2,
               record.range3, kMaxRange);
        return nullptr;
    }
    // The new fusion starts as a copy of previous, so fields not set below keep their previous
    // values. These include the far limits and mid-far zone with two ranges, and any zone whose
    // overlap is too small.
    auto next = std::make_shared<WdrFusion>(previous);
    int32_t r[3] = {record.range1 & 0xFF, record.range2 & 0xFF, record.range3 & 0xFF};
    // Ranges are sorted ascending so near, mid and far follow range number; with two ranges only
    // the first two are sorted. The sorted order is written back into the caller's record.
    std::sort(r, r + (record.totalRange == 3 ? 3 : 2));
    record.range1 = r[0];
    record.range2 = r[1];
    record.range3 = r[2];
    next->record_ = record;
    next->nearRange_ = r[0];
    next->midRange_ = r[1];
    next->farRange_ = r[2];

    next->near_ = limitsOf(static_cast<uint32_t>(r[0]));
    next->mid_ = limitsOf(static_cast<uint32_t>(r[1]));
    // A failed zone is only logged; the fusion is still returned.
    if (!transferZone(next->near_.max, next->mid_.min, &next->nearMidLow_, &next->nearMidHigh_))
        MX_LOG(" the WDR near and mid range transfer is too small\n");
    if (record.totalRange == 3) {
        next->far_ = limitsOf(static_cast<uint32_t>(r[2]));
        if (!transferZone(next->mid_.max, next->far_.min, &next->midFarLow_, &next->midFarHigh_))
            MX_LOG(" the WDR mid and far range transfer is too small\n");
        // Class tables are filled only for three ranges; two-range fusion compares against the
        // limits directly.
        next->fillClassTables();
    }
    return next;
}

void WdrFusion::fillClassTables() {
    auto nearT = std::make_shared<ClassTable>();
    auto midT = std::make_shared<ClassTable>();
    auto farT = std::make_shared<ClassTable>();
    // Each possible sample value gets one class per range from the same limits and zones the
    // vector compares use. Example, near max 1500 and zone 1150..1350: value 1400 is near class 3,
    // value 1600 near class 0.
    for (int32_t v = 0; v < static_cast<int32_t>(kValues); ++v) {
        uint8_t a;
        if (v > near_.max)
            a = 0;
        else if (v < nearMidLow_)
            a = 1;
        else if (v > nearMidHigh_)
            a = 3;
        else
            a = 2;
        uint8_t b;
        // Mid classes run 0 when out of range, 1 and 2 up through the near-mid zone, then 4, 5, 6
        // through the mid-far zone; 3 is never assigned.
        if (v < mid_.min || v > mid_.max)
            b = 0;
        else if (v < nearMidLow_)
            b = 1;
        else if (v <= nearMidHigh_)
            b = 2;
        else if (v < midFarLow_)
            b = 4;
        else if (v > midFarHigh_)
            b = 6;
        else
            b = 5;
        uint8_t c;
        if (v < far_.min)
            c = 0;
        else if (v < midFarLow_)
            c = 1;
        else if (v > midFarHigh_)
            c = 3;
        else
            c = 2;
        (*nearT)[static_cast<uint32_t>(v)] = a;
        (*midT)[static_cast<uint32_t>(v)] = b;
        (*farT)[static_cast<uint32_t>(v)] = c;
    }
    // The tables are replaced whole; a table shared with an earlier copy is never modified.
    nearTable_ = std::move(nearT);
    midTable_ = std::move(midT);
    farTable_ = std::move(farT);
}

uint16_t WdrFusion::fuseTwo(uint16_t n, uint16_t m) const {
    uint16_t out = 0;
    // One sample goes through the block path, so single values follow the same rules as blocks.
    fuse(&n, &m, nullptr, &out, 1);
    return out;
}

uint16_t WdrFusion::fuseThree(uint8_t a, uint8_t b, uint8_t c, uint16_t n, uint16_t m, uint16_t f,
                              bool* unknown) {
    uint8_t action = kUnknown;
    // Codes beyond the class counts count as unknown and produce 0.
    if (a < kNearClasses && b < kMidClasses && c < kFarClasses) action = kThreeRange.action[a][b][c];
    if (unknown != nullptr) *unknown = action == kUnknown;
    return apply(action, n, m, f);
}

uint32_t WdrFusion::fuseThreeRanges(const ClassTable& nearTable, const ClassTable& midTable,
                                    const ClassTable& farTable, const uint16_t* nearSamples,
                                    const uint16_t* midSamples, const uint16_t* farSamples, uint16_t* out,
                                    uint32_t n) {
    uint32_t unknown = 0;
    // Unknown combinations are counted, written as 0 and logged once per call.
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t ns = nearSamples[i];
        const uint16_t ms = midSamples[i];
        const uint16_t fs = farSamples[i];
        const uint8_t a = nearTable[ns];
        const uint8_t b = midTable[ms];
        const uint8_t c = farTable[fs];
        uint8_t action = kUnknown;
        if (a < kNearClasses && b < kMidClasses && c < kFarClasses) action = kThreeRange.action[a][b][c];
        unknown += action == kUnknown;
        out[i] = apply(action, ns, ms, fs);
    }
    if (unknown != 0) MX_LOG(" the WDR Fusion function is wrong. This shouldn't happen\n");
    return unknown;
}

uint32_t WdrFusion::fuse(const uint16_t* nearSamples, const uint16_t* midSamples, const uint16_t* farSamples,
                         uint16_t* out, uint32_t n) const {
    uint32_t done = 0;
    // Three ranges: the vector kernel covers whole 16-sample steps and the table loop resumes at
    // done; the return is the table loop's unknown count.
    if (record_.totalRange == 3) {
#ifdef WDR_HAVE_X86
        if (tofunpack::vectorised()) done = fuseThreeAvx2(nearSamples, midSamples, farSamples, out, n, *this);
#endif
        return fuseThreeRanges(*nearTable_, *midTable_, *farTable_, nearSamples + done, midSamples + done,
                               farSamples + done, out + done, n - done);
    }
    // Any other range count writes nothing and returns 0.
    if (record_.totalRange != 2) return 0;

    // Two ranges. Limits outside the 16-bit sample space are clamped: comparisons stay the same.
    auto clamp16 = [](int32_t v) { return std::clamp(v, -1, 65536); };
    // Clamping to -1..65536 keeps each compare's outcome for every 16-bit sample: -1 lies below
    // all of them and 65536 above all.
    const int32_t nearMax = clamp16(near_.max);
    const int32_t midMin = clamp16(mid_.min);
    const int32_t low = clamp16(nearMidLow_);
    const int32_t high = clamp16(nearMidHigh_);
#ifdef WDR_HAVE_X86
    if (tofunpack::vectorised())
        done = fuseTwoAvx2(nearSamples, midSamples, out, n, nearMax, midMin, low, high);
#endif
    for (uint32_t i = done; i < n; ++i) {
        const int32_t ns = nearSamples[i];
        const int32_t ms = midSamples[i];
        const bool nOut = ns > nearMax;                  // class 0
        const bool nLow = !nOut && ns < low;             // class 1
        const bool nHigh = !nOut && !nLow && ns > high;  // class 3
        const bool mOut = ms < midMin;                   // class 0
        const bool mLow = !mOut && ms < low;             // class 1
        const bool mHigh = !mOut && !mLow && ms > high;  // class 3
        const uint16_t average = avg(static_cast<uint16_t>(ns), static_cast<uint16_t>(ms));
        uint16_t v = average;  // N class 2 or 3 with M class 1 or 2
        v = nHigh && mLow ? uint16_t{0} : v;
        v = mHigh ? static_cast<uint16_t>(ms) : v;
        v = mOut ? static_cast<uint16_t>(ns) : v;
        v = nOut ? (mOut ? uint16_t{0} : static_cast<uint16_t>(ms)) : v;
        // Later assignments win, so near class 1 overrides everything, then near out, mid out and
        // mid high.
        v = nLow ? static_cast<uint16_t>(ns) : v;
        out[i] = v;
    }
    return 0;
}
