/*
 * Converts a 4:2:0 YUV frame into packed 24-bit RGB or BGR inside the image's own buffer; the
 * frame is either three planes, or NV12 luma followed by interleaved chroma. yuvToColour checks
 * the size and the formats, then copies the YUV bytes into the caller's scratch buffer and points
 * y, u and v into that copy. convert then writes three bytes per pixel back over image.data, and
 * the image is relabelled kVadColour24. The buffer therefore needs width*height*3 bytes, twice the
 * size of the input.
 */
#include "YuvToColour.h"

#include <algorithm>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

namespace {

// Studio-swing BT.601 in 20-bit fixed point (the coefficients OpenCV uses for 4:2:0 input).
constexpr int kShift = 20;
// Half of one output step. Adding it before the shift makes results round to nearest instead of
// truncating.
constexpr int kHalf = 1 << (kShift - 1);
// Each coefficient is a real factor scaled by 2^20.
constexpr int kCy = 1220542;
constexpr int kCub = 2116026;
constexpr int kCug = -409993;
constexpr int kCvg = -852492;
constexpr int kCvr = 1673527;

uint8_t clamp8(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// u and v step once per two pixels in both directions; R is written first when Rgb.
template <bool Rgb>
void convert(const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaStep, int width, int height,
             uint8_t* out) {
    // Bytes from one chroma row to the next. A width of 640 gives 320 for planar (step 1) and 640
    // for NV12 (step 2).
    const std::size_t chromaStride = static_cast<std::size_t>(width / 2) * chromaStep;
    for (int row = 0; row < height; ++row) {
        const uint8_t* yRow = y + static_cast<std::size_t>(row) * width;
        // row / 2 makes each chroma row serve two luma rows.
        const uint8_t* uRow = u + static_cast<std::size_t>(row / 2) * chromaStride;
        const uint8_t* vRow = v + static_cast<std::size_t>(row / 2) * chromaStride;
        uint8_t* dst = out + static_cast<std::size_t>(row) * width * 3;
        // One chroma sample covers two horizontal pixels, so the width must be even.
        for (int x = 0; x < width; x += 2, uRow += chromaStep, vRow += chromaStep, dst += 6) {
            const int uu = *uRow - 128;
            const int vv = *vRow - 128;
            // The chroma terms, rounding half included, are computed once per pair and reused for
            // both pixels.
            const int r = kCvr * vv + kHalf;
            const int g = kCvg * vv + kCug * uu + kHalf;
            const int b = kCub * uu + kHalf;
            for (int k = 0; k < 2; ++k) {
                const int yy = std::max(0, yRow[x + k] - 16) * kCy;
                dst[k * 3 + (Rgb ? 0 : 2)] = clamp8((yy + r) >> kShift);
                dst[k * 3 + 1] = clamp8((yy + g) >> kShift);
                dst[k * 3 + (Rgb ? 2 : 0)] = clamp8((yy + b) >> kShift);
            }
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
    const uint8_t* u = chroma;
    // NV12 puts V one byte after U in each pair. Planar puts the whole V plane a quarter of
    // lumaBytes past U.
    const uint8_t* v = decodedFormat == kYuvPlanar420 ? chroma + lumaBytes / 4 : chroma + 1;
    const int step = decodedFormat == kYuvPlanar420 ? 1 : 2;
    if (colourFormat == kColourRgb) {
        convert<true>(y, u, v, step, w, h, out);
    } else {
        convert<false>(y, u, v, step, w, h, out);
    }
    image.kind = kVadColour24;
    return 0;
}

}  // namespace vad
