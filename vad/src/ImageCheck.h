// Checks of the image records handed in, and OpenCV views of them.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>

#include "APIVadAdiRuvuvoz.h"

namespace vad {

// A side may reach kMaxSide only when the other side is at most 4096, because 16384 x 4096 already
// equals kMaxPixels.
constexpr int32_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t{8192} * 8192;

// 0 marks a kind that is none of the three, and validImage refuses a record on that 0.
inline int bytesPerPixel(int32_t kind) {
    switch (kind) {
        case kVadGray8:
            return 1;
        case kVadColour24:
            return 3;
        case kVadGray16:
            return 2;
        default:
            return 0;
    }
}

inline int cvType(int32_t kind) {
    // Any kind other than colour or 16-bit grey maps to one 8-bit channel, so the kind must be
    // checked before this is used.
    return kind == kVadColour24 ? CV_8UC3 : kind == kVadGray16 ? CV_16UC1 : CV_8UC1;
}

inline bool validSize(int64_t width, int64_t height) {
    // The side tests run before the product, so width * height never exceeds 16384 * 16384; taking
    // int64_t also lets negative inputs fail cleanly.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

inline bool validImage(const VadImage* image) {
    return image != nullptr && image->data != nullptr && bytesPerPixel(image->kind) != 0 &&
           validSize(image->width, image->height);
}

inline bool validImage(const VadImage* image, int32_t kind) {
    return validImage(image) && image->kind == kind;
}

inline std::size_t pixelCount(const VadImage& image) {
    return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

inline std::size_t imageBytes(const VadImage& image) {
    // After validImage this is at most 8192 * 8192 * 3 bytes.
    return pixelCount(image) * static_cast<std::size_t>(bytesPerPixel(image.kind));
}

// A header over the record's pixels; no copy.
inline cv::Mat asMat(const VadImage& image) {
    // No step is given, so rows are taken as tightly packed, width * bytesPerPixel bytes each.
    return cv::Mat(image.height, image.width, cvType(image.kind), image.data);
}

inline bool validDepthSample(uint16_t v) {
    // 0 is no data and 65535 is invalid, the same two values simd::invalidDepth flags.
    return v != 0 && v != 65535;
}

}  // namespace vad
