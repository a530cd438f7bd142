/*
 * Builds per-pixel sampling tables for a camera model and applies them to 16-bit and 8-bit images.
 * prepare sends each ideal pixel through CameraModel::distort to its place in the lens image. It
 * stores a rounded source index for nearest16 and a bilinear Tap with 1/256 weights for the two
 * bilinear methods. The sampling methods only read these tables, so prepare must have run for the
 * image's size first. Each method writes a separate destination buffer.
 */
#include "Undistortion.h"

#include <algorithm>
#include <cmath>

namespace vad {

void UndistortTable::prepare(const CameraModel& camera) {
    // Equal cameras reuse the existing tables; they are rebuilt only on a change or when none
    // exist yet.
    if (camera == camera_ && !nearest_.empty()) return;
    camera_ = camera;
    const int w = camera.width;
    const int h = camera.height;
    // -1 in nearest_ and topLeft means no source, and the sample becomes 0.
    nearest_.assign(static_cast<std::size_t>(w) * h, -1);
    taps_.assign(static_cast<std::size_t>(w) * h, Tap{-1, 0, 0, 0, 0});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Where the lens put the point that the ideal image shows at (x, y).
            double xd = 0, yd = 0;
            camera.distort((x - camera.cx) / camera.fx, (y - camera.cy) / camera.fy, xd, yd);
            const double sx = camera.fx * xd + camera.cx;
            const double sy = camera.fy * yd + camera.cy;
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (!std::isfinite(sx) || !std::isfinite(sy)) continue;  // no source: the sample stays 0
            const long nx = std::lround(sx);
            const long ny = std::lround(sy);
            // Rounding admits points up to half a pixel outside the image, for example sx = -0.4
            // maps to column 0, while the bilinear test below refuses them.
            if (nx >= 0 && nx < w && ny >= 0 && ny < h) nearest_[i] = static_cast<int32_t>(ny * w + nx);
            // Bilinear sampling needs all four taps, so the point must lie within [0, w - 1] x [0,
            // h - 1].
            if (sx < 0 || sy < 0 || sx > w - 1 || sy > h - 1) continue;
            const int x0 = static_cast<int>(sx);
            const int y0 = static_cast<int>(sy);
            Tap& t = taps_[i];
            t.topLeft = y0 * w + x0;
            // On the last column sx is exactly w - 1, so wx is 0 and the zero offset never adds
            // weight.
            t.right = x0 + 1 < w ? 1 : 0;
            t.down = y0 + 1 < h ? w : 0;
            // Example: sx = 10.3 gives x0 = 10 and wx = lround(76.8) = 77.
            t.wx = static_cast<uint16_t>(std::lround((sx - x0) * 256.0));
            t.wy = static_cast<uint16_t>(std::lround((sy - y0) * 256.0));
        }
    }
}

void UndistortTable::nearest16(const uint16_t* source, uint16_t* destination, std::size_t first,
                               std::size_t end) const {
    // Clipping end keeps a range past the table from reading beyond nearest_.
    end = std::min(end, nearest_.size());
    for (std::size_t i = first; i < end; ++i)
        destination[i] = nearest_[i] < 0 ? 0 : source[nearest_[i]];
}

void UndistortTable::bilinear16(const uint16_t* source, uint16_t* destination) const {
    const std::size_t n = taps_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Tap& t = taps_[i];
        if (t.topLeft < 0) {
            destination[i] = 0;
            continue;
        }
        const uint16_t* p = source + t.topLeft;
        const uint32_t top = p[0] * (256u - t.wx) + p[t.right] * uint32_t{t.wx};
        const uint32_t bottom = p[t.down] * (256u - t.wx) + p[t.down + t.right] * uint32_t{t.wx};
        // top can reach about 65535 * 256, and times 256 that overflows 32 bits, so the product is
        // taken in 64 bits.
        const uint64_t v = uint64_t{top} * (256u - t.wy) + uint64_t{bottom} * t.wy;
        // The weights total 65536, so adding 32768 and shifting by 16 rounds to nearest; four
        // samples of 1000 give 1000.
        destination[i] = static_cast<uint16_t>((v + 32768) >> 16);
    }
}

void UndistortTable::bilinear8(const uint8_t* source, uint8_t* destination, int channels) const {
    const std::size_t n = taps_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Tap& t = taps_[i];
        uint8_t* out = destination + i * channels;
        if (t.topLeft < 0) {
            for (int c = 0; c < channels; ++c)
                out[c] = 0;
            continue;
        }
        const uint8_t* p = source + static_cast<std::size_t>(t.topLeft) * channels;
        const int right = t.right * channels;
        const int down = t.down * channels;
        for (int c = 0; c < channels; ++c) {
            const uint32_t top = p[c] * (256u - t.wx) + p[right + c] * uint32_t{t.wx};
            const uint32_t bottom = p[down + c] * (256u - t.wx) + p[down + right + c] * uint32_t{t.wx};
            out[c] = static_cast<uint8_t>((top * (256u - t.wy) + bottom * t.wy + 32768) >> 16);
        }
    }
}

}  // namespace vad
