/*
 * Filters for 16-bit depth images in millimetres: depth limits, conversion from ray distance to
 * axis distance, a 3x3 median, a spatial mean over alike neighbours, hole filling and a time
 * filter. The branch-free loops leave 0 and 65535 as they are, so no-data samples pass through.
 * Functions taking y0 and y1 write only those rows of a separate destination but read neighbour
 * rows from the whole source, so bands can run on different threads and still give the whole-image
 * result. TimeFilter keeps a per-pixel history across frames; begin sizes it, so begin has to come
 * before apply.
 */
#include "DepthFilters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>

#include "ImageCheck.h"
#include "Simd.h"

namespace vad {

namespace {

// The offsets are ordered so that k and 7 - k are opposite neighbours (top-left and bottom-right,
// above and below, top-right and bottom-left, left and right); fillHoles relies on this.
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

bool alike(uint32_t centre, uint32_t other, int percent) {
    const uint32_t diff = centre > other ? centre - other : other - centre;
    // Likeness is relative to the centre: centre 1000 at 5 percent accepts differences up to 50.
    // Products stay within 32 bits for 16-bit samples.
    return diff * 100u <= centre * static_cast<uint32_t>(percent);
}

// Calls f(value) for each neighbour of (x, y) inside the image; returns how many there are.
template <class F>
int forNeighbours(const uint16_t* image, int width, int height, int x, int y, F&& f) {
    const uint16_t* centre = image + static_cast<std::ptrdiff_t>(y) * width + x;
    // Inner pixels take all 8 neighbours without bounds checks; edge pixels check each offset.
    if (x > 0 && y > 0 && x + 1 < width && y + 1 < height) {
        for (int k = 0; k < 8; ++k)
            f(centre[kDy[k] * width + kDx[k]]);
        return 8;
    }
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        const int nx = x + kDx[k];
        const int ny = y + kDy[k];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        f(centre[kDy[k] * width + kDx[k]]);
        ++n;
    }
    return n;
}

}  // namespace

void applyDepthLimits(uint16_t* depth, std::size_t count, uint16_t minDepth, uint16_t maxDepth,
                      uint16_t aboveValue) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t v = depth[i];
        // Values equal to a limit are kept. The below-minimum test comes first, so a sample
        // failing both limits becomes 0.
        if (v < minDepth) {
            depth[i] = 0;
        } else if (v > maxDepth) {
            depth[i] = aboveValue;
        }
    }
}

VAD_VECTOR_CLONES
void toAxialDepth(uint16_t* depth, std::size_t count, const float* scale) {
    // Branch-free so that the loop vectorises; the product never exceeds 65535.5.
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t v = depth[i];
        // Rounds to the nearest millimetre: 1001 times 0.8 gives 800.8, plus 0.5 is 801.3, which
        // truncates to 801.
        int32_t axial = static_cast<int32_t>(static_cast<float>(v) * scale[i] + 0.5f);
        // The clamp keeps a valid sample from becoming 0 or 65535 and so being read as no-data.
        axial = std::min(std::max(axial, 1), 65534);
        // The mask is all ones for 0 and 65535, which then pass unchanged.
        const int32_t keep = -static_cast<int32_t>(v == 0 || v == 65535);
        depth[i] = static_cast<uint16_t>((v & keep) | (axial & ~keep));
    }
}

void medianSmooth(const uint16_t* source, uint16_t* destination, int width, int height, int y0, int y1,
                  std::vector<uint16_t>& band) {
    if (y0 >= y1) return;
    // The band with its neighbour rows, so that its own rows come out as in the whole image.
    const int top = std::max(0, y0 - 1);
    const int bottom = std::min(height, y1 + 1);
    const std::size_t w = static_cast<std::size_t>(width);
    band.resize(static_cast<std::size_t>(bottom - top) * w);
    // The median runs over the band plus one halo row each side. OpenCV's border handling then
    // matters only at the image's own top and bottom rows.
    const cv::Mat in(bottom - top, width, CV_16UC1, const_cast<uint16_t*>(source + top * w));
    cv::Mat out(bottom - top, width, CV_16UC1, band.data());
    cv::medianBlur(in, out, 3);
    // Only the band's own rows are copied out; the halo rows belong to neighbouring bands.
    std::copy(band.data() + (y0 - top) * w, band.data() + (y1 - top) * w, destination + y0 * w);
}

namespace {

// (sum + n / 2) / n for n = 1 .. 9; exact in float since sum stays below 2^20.
inline uint32_t roundedMean(uint32_t sum, uint32_t n) {
    // The rounded division goes through float, which is exact at these magnitudes, to keep the
    // loops vectorisable.
    const auto total = static_cast<int32_t>(sum + (n >> 1));
    return static_cast<uint32_t>(
        static_cast<int32_t>(static_cast<float>(total) / static_cast<float>(static_cast<int32_t>(n))));
}

// One inner row of spatialPass in chunks: sums and counts first, then the means, each loop
// branch-free so that it vectorises. Two samples are alike when |v - c| * 100 <= c * percent,
// i.e. |v - c| <= floor(c * percent / 100).
VAD_VECTOR_CLONES
void spatialRow(const uint16_t* up, const uint16_t* mid, const uint16_t* down, uint16_t* out, int width,
                uint32_t percent, int first) {
    constexpr int kChunk = 256;
    int32_t sums[kChunk];
    int32_t counts[kChunk];
    const auto pct = static_cast<int32_t>(percent);
    // Covers columns first to width - 2. Columns 0 and width - 1 are left to spatialPass's edge
    // path, and first skips those the AVX2 path already did.
    for (int start = first; start + 1 < width; start += kChunk) {
        const int len = std::min(kChunk, width - 1 - start);
        const uint16_t* u = up + start;
        const uint16_t* m = mid + start;
        const uint16_t* d = down + start;
        for (int k = 0; k < len; ++k) {
            const int32_t c = m[k];
            // For example, centre 1000 at 5 percent gives limit 50, so neighbours from 950 to 1050
            // count.
            const int32_t limit = c * pct / 100;
            int32_t sum = c;
            int32_t n = 1;
            const auto add = [&](int32_t v) {
                const int32_t diff = v > c ? v - c : c - v;
                const int32_t take = static_cast<int32_t>(v != 0) & static_cast<int32_t>(v != 65535) &
                                     static_cast<int32_t>(diff <= limit);
                sum += v & -take;
                n += take;
            };
            add(u[k - 1]);
            add(u[k]);
            add(u[k + 1]);
            add(m[k - 1]);
            add(m[k + 1]);
            add(d[k - 1]);
            add(d[k]);
            add(d[k + 1]);
            // Adding n / 2 before dividing rounds the mean: sum 2005 over 2 becomes 2006 / 2 =
            // 1003.
            sums[k] = sum + (n >> 1);
            counts[k] = n;
        }
        for (int k = 0; k < len; ++k) {
            const int32_t c = mid[start + k];
            const auto mean =
                static_cast<int32_t>(static_cast<float>(sums[k]) / static_cast<float>(counts[k]));
            // Invalid centres are written back unchanged instead of the mean.
            const int32_t keep = -static_cast<int32_t>(c == 0 || c == 65535);
            out[start + k] = static_cast<uint16_t>((c & keep) | (mean & ~keep));
        }
    }
}

#ifdef VAD_HAVE_AVX2
// spatialRow for 16 samples at a time in 16-bit lanes; only the sums and the division widen to 32
// bits.
VAD_AVX2 __m256i meanOf(__m256i sum, __m256i count) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), _mm256_cvtepi32_ps(count)));
}

// Adds the 16 neighbours at p that are valid and alike to c.
VAD_AVX2 void addAlike(const uint16_t* p, __m256i c, __m256i limit, __m256i& sumLo, __m256i& sumHi,
                       __m256i& n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Unsigned maximum minus minimum gives |v - c| without overflow in 16-bit lanes.
    const __m256i diff = _mm256_sub_epi16(_mm256_max_epu16(v, c), _mm256_min_epu16(v, c));
    const __m256i invalid = simd::invalidDepth(v);
    // The minimum equals diff exactly when diff <= limit, an unsigned comparison AVX2 lacks
    // directly.
    const __m256i near = _mm256_cmpeq_epi16(_mm256_min_epu16(diff, limit), diff);
    const __m256i take = _mm256_andnot_si256(invalid, near);
    const __m256i taken = _mm256_and_si256(v, take);
    sumLo = _mm256_add_epi32(sumLo, _mm256_unpacklo_epi16(taken, zero));
    sumHi = _mm256_add_epi32(sumHi, _mm256_unpackhi_epi16(taken, zero));
    // take lanes are all ones (-1), so subtracting adds 1 to each count that was taken.
    n = _mm256_sub_epi16(n, take);
}

__attribute__((target("avx2"))) int spatialRowAvx2(const uint16_t* up, const uint16_t* mid,
                                                   const uint16_t* down, uint16_t* out, int width,
                                                   uint32_t percent) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(-1);
    const __m256 pct = _mm256_set1_ps(static_cast<float>(percent));
    int x = 1;
    // x + 16 < width keeps the right neighbour of the last lane, x + 16, inside the row. The x
    // returned is where the scalar loop resumes.
    for (; x + 16 < width; x += 16) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + x));
        const __m256i limit = simd::limitOf16(c, pct);
        __m256i sumLo = _mm256_unpacklo_epi16(c, zero);
        __m256i sumHi = _mm256_unpackhi_epi16(c, zero);
        __m256i n = _mm256_set1_epi16(1);
        addAlike(up + x - 1, c, limit, sumLo, sumHi, n);
        addAlike(up + x, c, limit, sumLo, sumHi, n);
        addAlike(up + x + 1, c, limit, sumLo, sumHi, n);
        addAlike(mid + x - 1, c, limit, sumLo, sumHi, n);
        addAlike(mid + x + 1, c, limit, sumLo, sumHi, n);
        addAlike(down + x - 1, c, limit, sumLo, sumHi, n);
        addAlike(down + x, c, limit, sumLo, sumHi, n);
        addAlike(down + x + 1, c, limit, sumLo, sumHi, n);
        const __m256i half = _mm256_srli_epi16(n, 1);
        const __m256i meanLo = meanOf(_mm256_add_epi32(sumLo, _mm256_unpacklo_epi16(half, zero)),
                                      _mm256_unpacklo_epi16(n, zero));
        const __m256i meanHi = meanOf(_mm256_add_epi32(sumHi, _mm256_unpackhi_epi16(half, zero)),
                                      _mm256_unpackhi_epi16(n, zero));
        const __m256i mean = _mm256_packus_epi32(meanLo, meanHi);
        // Centres of 0 or 65535 are blended back in place of their mean.
        const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi16(c, zero), _mm256_cmpeq_epi16(c, ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_blendv_epi8(mean, c, keep));
    }
    return x;
}

#endif

}  // namespace

void spatialPass(const uint16_t* source, uint16_t* destination, int width, int height, int percent, int y0,
                 int y1) {
    // Edge rows and columns: neighbours checked one by one.
    const auto slow = [&](int x, int y) {
        // The checked path for border pixels, giving the same rounded mean of the centre and its
        // valid, alike neighbours.
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        const uint16_t c = source[i];
        destination[i] = c;
        if (!validDepthSample(c)) return;
        uint32_t sum = c;
        uint32_t n = 1;
        forNeighbours(source, width, height, x, y, [&](uint16_t v) {
            if (validDepthSample(v) && alike(c, v, percent)) {
                sum += v;
                ++n;
            }
        });
        destination[i] = static_cast<uint16_t>(roundedMean(sum, n));
    };
    // The top row belongs only to the band starting at 0 and the bottom row only to the band
    // ending at height. A one-row image is done once.
    for (int x = 0; x < width; ++x) {
        if (y0 == 0) slow(x, 0);
        if (height > 1 && y1 == height) slow(x, height - 1);
    }
    // Inner rows of this band only, so the vector paths always have a row above and a row below.
    for (int y = std::max(1, y0); y < std::min(y1, height - 1); ++y) {
        slow(0, y);
        // A one-column image would otherwise process its single column twice.
        if (width > 1) slow(width - 1, y);
        const uint16_t* up = source + static_cast<std::size_t>(y - 1) * width;
        const uint16_t* mid = up + width;
        const uint16_t* down = mid + width;
        uint16_t* out = destination + static_cast<std::size_t>(y) * width;
        int first = 1;
#ifdef VAD_HAVE_AVX2
        if (simd::haveAvx2())
            first = spatialRowAvx2(up, mid, down, out, width, static_cast<uint32_t>(percent));
#endif
        spatialRow(up, mid, down, out, width, static_cast<uint32_t>(percent), first);
    }
}

void fillHoles(const uint16_t* source, uint16_t* destination, int width, int height, int minNeighbours,
               int percent, int y0, int y1) {
    const std::size_t w = static_cast<std::size_t>(width);
    // The band is copied first; only holes are then overwritten.
    std::copy(source + y0 * w, source + y1 * w, destination + y0 * w);
    for (int y = y0; y < y1; ++y) {
        const uint16_t* row = source + static_cast<std::size_t>(y) * width;
        const bool innerRow = y > 0 && y + 1 < height;
        for (int x = 0; x < width; ++x) {
            // Only exact 0 counts as a hole, so 65535 samples stay as they are.
            if (row[x] != 0) continue;
            uint32_t sum = 0;
            int n = 0;
            unsigned present = 0;
            uint16_t lo = 65535;
            uint16_t hi = 0;
            const bool inner = innerRow && x > 0 && x + 1 < width;
            for (int k = 0; k < 8; ++k) {
                if (!inner) {
                    const int nx = x + kDx[k];
                    const int ny = y + kDy[k];
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                }
                // Neighbours are read from the unchanged source, so a filled hole never feeds
                // another hole in the same pass.
                const uint16_t v = row[kDy[k] * width + x + kDx[k]];
                if (!validDepthSample(v)) continue;
                present |= 1u << k;
                sum += v;
                ++n;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            bool enclosed = false;
            // A hole is enclosed when some opposite pair of neighbours is valid, such as left and
            // right, which keeps the filling from spreading out past an edge.
            for (int k = 0; k < 4; ++k)
                enclosed = enclosed || ((present >> k) & (present >> (7 - k)) & 1u);
            // A hole is filled only when the valid neighbours are alike. For example, lo 1000 and
            // hi 1040 at 5 percent (limit 50) fill with their rounded mean, but hi 1060 leaves the
            // hole.
            if (!enclosed || n < minNeighbours || !alike(lo, hi, percent)) continue;
            destination[static_cast<std::size_t>(y) * width + x] = static_cast<uint16_t>((sum + n / 2) / n);
        }
    }
}

namespace {

// One step of the running mean over all pixels, branch-free so that it vectorises. Histories are
// millimetres * 16 (at most 65534 * 16), so every difference fits in 32 bits.
VAD_VECTOR_CLONES
void blendHistory(uint16_t* depth, uint32_t* history, std::size_t count, int percent, int shift,
                  bool proportional) {
    const auto pct = static_cast<uint32_t>(percent);
    const int32_t roundUp = (int32_t{1} << shift) - 1;
    // The fixed limit is percent times 10 millimetres, in sixteenths: 5 percent allows 50 mm,
    // which is 800.
    const uint32_t fixedLimit = pct * 10u * 16u;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t v = depth[i];
        const uint32_t h = history[i];
        // The proportional limit is percent of the new sample: 1032 mm at 5 percent gives 51 mm,
        // which is 816 sixteenths.
        const uint32_t limit = proportional ? (v * pct / 100u) * 16u : fixedLimit;
        const int32_t diff = static_cast<int32_t>(v * 16u) - static_cast<int32_t>(h);
        const uint32_t distance = static_cast<uint32_t>(diff < 0 ? -diff : diff);
        // diff / 2^shift, rounded toward zero.
        const int32_t step = (diff + ((diff >> 31) & roundUp)) >> shift;
        const uint32_t next = h + static_cast<uint32_t>(step);
        // The unsigned wrap makes 0 huge, so valid means 1 to 65534.
        const bool valid = (v - 1u) < 65534u;
        const bool restart = h == 0 || distance > limit;
        // Invalid samples clear the history. A jump beyond the limit, or an empty history,
        // restarts it from the sample. Otherwise the history moves 1 / 2^shift of the way: history
        // 16000 and sample 1032 (16512) with shift 2 give 16128.
        history[i] = !valid ? 0u : restart ? v * 16u : next;
        // Back to millimetres with rounding: (16128 + 8) >> 4 = 1008, clamped so it never reads as
        // no-data.
        const uint32_t blended = std::clamp<uint32_t>((next + 8u) >> 4, 1u, 65534u);
        depth[i] = static_cast<uint16_t>(!valid || restart ? v : blended);
    }
}

}  // namespace

bool TimeFilter::begin(int width, int height) {
    // Returns false while the size matches a primed history. True means the history was resized
    // and its contents are meaningless until apply restarts it.
    if (primed_ && width == width_ && height == height_) return false;
    history_.resize(static_cast<std::size_t>(width) * height);
    width_ = width;
    height_ = height;
    primed_ = true;
    return true;
}

void TimeFilter::apply(uint16_t* depth, int width, int y0, int y1, int percent, int shift, bool proportional,
                       bool restart) {
    const std::size_t first = static_cast<std::size_t>(y0) * width;
    const std::size_t end = static_cast<std::size_t>(y1) * width;
    // A restart only seeds the history from this frame, in sixteenths of a millimetre, and leaves
    // the frame unchanged.
    if (restart) {
        for (std::size_t i = first; i < end; ++i)
            history_[i] = validDepthSample(depth[i]) ? depth[i] * 16u : 0;
        return;
    }
    blendHistory(depth + first, history_.data() + first, end - first, percent, shift, proportional);
}

}  // namespace vad
