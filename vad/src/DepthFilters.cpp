#include "DepthFilters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>

#include "ImageCheck.h"

namespace vad {

namespace {

constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

bool alike(uint32_t centre, uint32_t other, int percent) {
    const uint32_t diff = centre > other ? centre - other : other - centre;
    return diff * 100u <= centre * static_cast<uint32_t>(percent);
}

// Calls f(value) for each neighbour of (x, y) inside the image; returns how many there are.
template <class F>
int forNeighbours(const uint16_t* image, int width, int height, int x, int y, F&& f) {
    const uint16_t* centre = image + static_cast<std::ptrdiff_t>(y) * width + x;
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
        if (v < minDepth) {
            depth[i] = 0;
        } else if (v > maxDepth) {
            depth[i] = aboveValue;
        }
    }
}

void toAxialDepth(uint16_t* depth, std::size_t count, const float* scale) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!validDepthSample(depth[i])) continue;
        const auto v = static_cast<uint32_t>(depth[i] * scale[i] + 0.5f);
        depth[i] = static_cast<uint16_t>(std::clamp<uint32_t>(v, 1, 65534));
    }
}

void medianSmooth(const uint16_t* source, uint16_t* destination, int width, int height) {
    const cv::Mat in(height, width, CV_16UC1, const_cast<uint16_t*>(source));
    cv::Mat out(height, width, CV_16UC1, destination);
    cv::medianBlur(in, out, 3);
}

void SpeckleFilter::apply(const uint16_t* source, uint16_t* destination, int width, int height, int minSize,
                          int percent) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::copy(source, source + n, destination);
    if (visited_.size() < n) visited_.resize(n);
    if (members_.size() < n) members_.resize(n);
    std::fill(visited_.begin(), visited_.begin() + static_cast<std::ptrdiff_t>(n), uint8_t{0});
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (visited_[seed] || !validDepthSample(source[seed])) continue;
        visited_[seed] = 1;
        members_[0] = static_cast<int32_t>(seed);
        std::size_t count = 1;
        for (std::size_t head = 0; head < count; ++head) {
            const int32_t p = members_[head];
            const int x = p % width;
            const int32_t next[4] = {x > 0 ? p - 1 : -1, x + 1 < width ? p + 1 : -1,
                                     p >= width ? p - width : -1,
                                     p + width < static_cast<int32_t>(n) ? p + width : -1};
            for (int32_t q : next) {
                if (q < 0 || visited_[q] || !validDepthSample(source[q]) ||
                    !alike(source[p], source[q], percent))
                    continue;
                visited_[q] = 1;
                members_[count++] = q;
            }
        }
        if (count < static_cast<std::size_t>(minSize))
            for (std::size_t i = 0; i < count; ++i)
                destination[members_[i]] = 0;
    }
}

namespace {

// (sum + n / 2) / n for n = 1 .. 9 without a division: sum stays far below 2^32 / 9.
uint16_t roundedMean(uint32_t sum, uint32_t n) {
    static constexpr uint64_t kReciprocal[10] = {0,           4294967296u, 2147483648u, 1431655766u,
                                                 1073741824u, 858993460u,  715827883u,  613566757u,
                                                 536870912u,  477218589u};
    return static_cast<uint16_t>(((sum + n / 2) * kReciprocal[n]) >> 32);
}

}  // namespace

void spatialPass(const uint16_t* source, uint16_t* destination, int width, int height, int percent) {
    const auto pct = static_cast<uint32_t>(percent);
    // Edge rows and columns: neighbours checked one by one.
    const auto slow = [&](int x, int y) {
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
        destination[i] = roundedMean(sum, n);
    };
    for (int x = 0; x < width; ++x) {
        slow(x, 0);
        if (height > 1) slow(x, height - 1);
    }
    for (int y = 1; y + 1 < height; ++y) {
        slow(0, y);
        if (width > 1) slow(width - 1, y);
        const uint16_t* up = source + static_cast<std::size_t>(y - 1) * width;
        const uint16_t* mid = up + width;
        const uint16_t* down = mid + width;
        uint16_t* out = destination + static_cast<std::size_t>(y) * width;
        for (int x = 1; x + 1 < width; ++x) {
            const uint32_t c = mid[x];
            if (!validDepthSample(static_cast<uint16_t>(c))) {
                out[x] = static_cast<uint16_t>(c);
                continue;
            }
            uint32_t sum = c;
            uint32_t n = 1;
            const auto add = [&](uint32_t v) {
                const uint32_t diff = v > c ? v - c : c - v;
                const bool take = (v - 1u) < 65534u && diff * 100u <= c * pct;
                sum += take ? v : 0;
                n += take;
            };
            add(up[x - 1]);
            add(up[x]);
            add(up[x + 1]);
            add(mid[x - 1]);
            add(mid[x + 1]);
            add(down[x - 1]);
            add(down[x]);
            add(down[x + 1]);
            out[x] = roundedMean(sum, n);
        }
    }
}

void fillHoles(const uint16_t* source, uint16_t* destination, int width, int height, int minNeighbours,
               int percent) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            destination[i] = source[i];
            if (source[i] != 0) continue;
            uint32_t sum = 0;
            int n = 0;
            unsigned present = 0;
            uint16_t lo = 65535;
            uint16_t hi = 0;
            for (int k = 0; k < 8; ++k) {
                const int nx = x + kDx[k];
                const int ny = y + kDy[k];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const uint16_t v = source[static_cast<std::size_t>(ny) * width + nx];
                if (!validDepthSample(v)) continue;
                present |= 1u << k;
                sum += v;
                ++n;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            bool enclosed = false;
            for (int k = 0; k < 4; ++k)
                enclosed = enclosed || ((present >> k) & (present >> (7 - k)) & 1u);
            if (!enclosed || n < minNeighbours || !alike(lo, hi, percent)) continue;
            destination[i] = static_cast<uint16_t>((sum + n / 2) / n);
        }
    }
}

void TimeFilter::apply(uint16_t* depth, int width, int height, int percent, int shift, bool proportional) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (!primed_ || width != width_ || height != height_) {
        history_.resize(count);
        width_ = width;
        height_ = height;
        for (std::size_t i = 0; i < count; ++i)
            history_[i] = validDepthSample(depth[i]) ? depth[i] * 16u : 0;
        primed_ = true;
        return;
    }
    const int64_t step = int64_t{1} << shift;
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t v = depth[i];
        if (!validDepthSample(v)) {
            history_[i] = 0;
            continue;
        }
        const uint32_t h = history_[i];
        const uint32_t threshold =
            proportional ? v * static_cast<uint32_t>(percent) / 100u : static_cast<uint32_t>(percent) * 10u;
        const int64_t diff = int64_t{v} * 16 - h;
        if (h == 0 || std::llabs(diff) > int64_t{threshold} * 16) {
            history_[i] = v * 16u;
            continue;
        }
        const auto next = static_cast<uint32_t>(h + diff / step);
        history_[i] = next;
        depth[i] = static_cast<uint16_t>(std::clamp<uint32_t>((next + 8) / 16, 1, 65534));
    }
}

}  // namespace vad
