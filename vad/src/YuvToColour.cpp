#include "YuvToColour.h"

#include <algorithm>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

namespace {

// Studio-swing BT.601 in 20-bit fixed point (the coefficients OpenCV uses for 4:2:0 input).
constexpr int kShift = 20;
constexpr int kHalf = 1 << (kShift - 1);
constexpr int kCy = 1220542;
constexpr int kCub = 2116026;
constexpr int kCug = -409993;
constexpr int kCvg = -852492;
constexpr int kCvr = 1673527;

uint8_t clamp8(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// u and v step once per two pixels in both directions.
void convert(const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaStep, int width, int height,
             bool rgb, uint8_t* out) {
    const int chromaStride = width / 2 * chromaStep;
    for (int row = 0; row < height; ++row) {
        const uint8_t* yRow = y + static_cast<std::size_t>(row) * width;
        const std::size_t chromaRow = static_cast<std::size_t>(row / 2) * chromaStride;
        uint8_t* dst = out + static_cast<std::size_t>(row) * width * 3;
        for (int x = 0; x < width; ++x) {
            const std::size_t c = chromaRow + static_cast<std::size_t>(x / 2) * chromaStep;
            const int uu = u[c] - 128;
            const int vv = v[c] - 128;
            const int yy = std::max(0, yRow[x] - 16) * kCy;
            const uint8_t r = clamp8((yy + kCvr * vv + kHalf) >> kShift);
            const uint8_t g = clamp8((yy + kCvg * vv + kCug * uu + kHalf) >> kShift);
            const uint8_t b = clamp8((yy + kCub * uu + kHalf) >> kShift);
            dst[x * 3] = rgb ? r : b;
            dst[x * 3 + 1] = g;
            dst[x * 3 + 2] = rgb ? b : r;
        }
    }
}

}  // namespace

int yuvToColour(VadImage& image, int32_t decodedFormat, int32_t colourFormat, ScratchBuffer& scratch) {
    if (image.data == nullptr || !validSize(image.width, image.height)) return -1;
    if (image.width % 2 != 0 || image.height % 2 != 0) return -1;
    if ((decodedFormat != kYuvPlanar420 && decodedFormat != kYuvNv12) ||
        (colourFormat != kColourRgb && colourFormat != kColourBgr))
        return -1;
    const int w = image.width;
    const int h = image.height;
    const std::size_t lumaBytes = static_cast<std::size_t>(w) * h;
    const std::size_t yuvBytes = lumaBytes * 3 / 2;
    // The source is copied aside first: the colour image overwrites it.
    uint8_t* work = scratch.bytes(yuvBytes);
    std::memcpy(work, image.data, yuvBytes);
    const uint8_t* y = work;
    const uint8_t* chroma = work + lumaBytes;
    auto* out = static_cast<uint8_t*>(image.data);
    const bool rgb = colourFormat == kColourRgb;
    if (decodedFormat == kYuvPlanar420) {
        convert(y, chroma, chroma + lumaBytes / 4, 1, w, h, rgb, out);
    } else {
        convert(y, chroma, chroma + 1, 2, w, h, rgb, out);
    }
    image.kind = kVadColour24;
    return 0;
}

}  // namespace vad
