#include "Geometry.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

namespace {

struct Pixel24 {
    uint8_t c[3];
};

// Source index of each destination index: the sample whose centre is nearest.
void nearestIndices(int32_t source, int32_t destination, int32_t* out) {
    for (int32_t i = 0; i < destination; ++i) {
        const int64_t s = (int64_t{2} * i + 1) * source / (int64_t{2} * destination);
        out[i] = static_cast<int32_t>(std::min<int64_t>(s, source - 1));
    }
}

template <class T>
void resizeNearest(const VadImage& image, int32_t width, int32_t height, T* out, int32_t* columns) {
    nearestIndices(image.width, width, columns);
    const T* in = static_cast<const T*>(image.data);
    for (int32_t y = 0; y < height; ++y) {
        const int64_t sy =
            std::min<int64_t>((int64_t{2} * y + 1) * image.height / (int64_t{2} * height), image.height - 1);
        const T* row = in + sy * image.width;
        T* dst = out + int64_t{y} * width;
        for (int32_t x = 0; x < width; ++x)
            dst[x] = row[columns[x]];
    }
}

// Mean of each block of fx by fy samples (8-bit channels).
void resizeArea(const VadImage& image, int32_t width, int32_t height, int channels, uint8_t* out) {
    const int32_t fx = image.width / width;
    const int32_t fy = image.height / height;
    const uint32_t count = static_cast<uint32_t>(fx * fy);
    const auto* in = static_cast<const uint8_t*>(image.data);
    const int64_t stride = int64_t{image.width} * channels;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                uint32_t sum = 0;
                for (int32_t j = 0; j < fy; ++j) {
                    const uint8_t* p = in + (int64_t{y} * fy + j) * stride + int64_t{x} * fx * channels + c;
                    for (int32_t i = 0; i < fx; ++i)
                        sum += p[i * channels];
                }
                out[(int64_t{y} * width + x) * channels + c] =
                    static_cast<uint8_t>((sum + count / 2) / count);
            }
        }
    }
}

struct Tap {
    int32_t i0;
    int32_t i1;
    uint32_t w;  // weight of i1 in 1/256
};

void bilinearTaps(int32_t source, int32_t destination, Tap* out) {
    const double scale = static_cast<double>(source) / destination;
    for (int32_t i = 0; i < destination; ++i) {
        const double s = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(source - 1));
        const auto i0 = static_cast<int32_t>(s);
        out[i].i0 = i0;
        out[i].i1 = std::min(i0 + 1, source - 1);
        out[i].w = static_cast<uint32_t>((s - i0) * 256.0 + 0.5);
    }
}

void resizeBilinear(const VadImage& image, int32_t width, int32_t height, int channels, uint8_t* out,
                    Tap* columns) {
    bilinearTaps(image.width, width, columns);
    const auto* in = static_cast<const uint8_t*>(image.data);
    const int64_t stride = int64_t{image.width} * channels;
    for (int32_t y = 0; y < height; ++y) {
        Tap row{};
        const double s = std::clamp((y + 0.5) * image.height / height - 0.5, 0.0, image.height - 1.0);
        row.i0 = static_cast<int32_t>(s);
        row.i1 = std::min(row.i0 + 1, image.height - 1);
        row.w = static_cast<uint32_t>((s - row.i0) * 256.0 + 0.5);
        const uint8_t* top = in + row.i0 * stride;
        const uint8_t* bottom = in + row.i1 * stride;
        uint8_t* dst = out + int64_t{y} * width * channels;
        for (int32_t x = 0; x < width; ++x) {
            const Tap& t = columns[x];
            for (int c = 0; c < channels; ++c) {
                const uint32_t a = top[t.i0 * channels + c] * (256 - t.w) + top[t.i1 * channels + c] * t.w;
                const uint32_t b =
                    bottom[t.i0 * channels + c] * (256 - t.w) + bottom[t.i1 * channels + c] * t.w;
                dst[x * channels + c] = static_cast<uint8_t>((a * (256 - row.w) + b * row.w + 32768) >> 16);
            }
        }
    }
}

}  // namespace

int rotateImage(VadImage& image, int32_t code, ScratchPool::Set& scratch) {
    if (!validImage(&image) || code < 0 || code > 2) return -1;
    cv::Mat pixels = asMat(image);
    if (code == 1) {
        cv::flip(pixels, pixels, -1);
        return 0;
    }
    cv::Mat turned(image.width, image.height, pixels.type(), scratch.pixels.bytes(imageBytes(image)));
    cv::rotate(pixels, turned, code == 0 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
    std::memcpy(image.data, turned.data, imageBytes(image));
    std::swap(image.width, image.height);
    return 0;
}

int mirrorImage(const VadImage& source, VadImage& destination, int32_t flipCode) {
    if (!validImage(&source) || destination.data == nullptr || flipCode < -1 || flipCode > 1) return -1;
    const cv::Mat in = asMat(source);
    if (destination.data == source.data) {
        destination.kind = source.kind;
        destination.width = source.width;
        destination.height = source.height;
        cv::flip(in, in, flipCode);
        return 0;
    }
    const auto* s = static_cast<const uint8_t*>(source.data);
    const auto* d = static_cast<const uint8_t*>(destination.data);
    const std::size_t bytes = imageBytes(source);
    if (d < s + bytes && s < d + bytes) return -1;  // overlapping but distinct buffers
    destination.kind = source.kind;
    destination.width = source.width;
    destination.height = source.height;
    cv::Mat out = asMat(destination);
    cv::flip(in, out, flipCode);
    return 0;
}

int resizeImage(VadImage& image, int32_t width, int32_t height, int32_t mode, ScratchPool::Set& scratch) {
    if (!validImage(&image) || !validSize(width, height)) return -1;
    if (width == image.width && height == image.height) return 0;
    const int bpp = bytesPerPixel(image.kind);
    const std::size_t outBytes = static_cast<std::size_t>(width) * height * bpp;
    uint8_t* out = scratch.pixels.bytes(outBytes);
    const bool nearest = mode == 0 || image.kind == kVadGray16;
    if (nearest) {
        auto* columns = scratch.table.as<int32_t>(width);
        if (image.kind == kVadGray16) {
            resizeNearest(image, width, height, reinterpret_cast<uint16_t*>(out), columns);
        } else if (image.kind == kVadColour24) {
            resizeNearest(image, width, height, reinterpret_cast<Pixel24*>(out), columns);
        } else {
            resizeNearest(image, width, height, out, columns);
        }
    } else if (image.width % width == 0 && image.height % height == 0) {
        resizeArea(image, width, height, bpp, out);
    } else {
        resizeBilinear(image, width, height, bpp, out, scratch.table.as<Tap>(width));
    }
    std::memcpy(image.data, out, outBytes);
    image.width = width;
    image.height = height;
    return 0;
}

int cropImage(VadImage& image, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!validImage(&image) || x < 0 || y < 0 || width <= 0 || height <= 0) return -1;
    if (int64_t{x} + width > image.width || int64_t{y} + height > image.height) return -1;
    const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel(image.kind));
    auto* data = static_cast<uint8_t*>(image.data);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bpp;
    // Each row moves towards the start of the buffer and never onto a row still to be read.
    for (int32_t r = 0; r < height; ++r) {
        const std::size_t from = (static_cast<std::size_t>(y + r) * image.width + x) * bpp;
        std::memmove(data + static_cast<std::size_t>(r) * rowBytes, data + from, rowBytes);
    }
    image.width = width;
    image.height = height;
    return 0;
}

}  // namespace vad
