/*
 * Rotates, mirrors, resizes and crops an image record in place. Rotation and mirroring use OpenCV.
 * Resizing uses local nearest, block-mean and fixed-point bilinear kernels. Resize and 90-degree
 * rotation build their result in a scratch buffer, copy it back into image.data and then update
 * the size, so image.data must be able to hold the output. Resize takes nearest when the mode is 0
 * or the image is 16-bit, block means when both sizes divide exactly, and bilinear otherwise.
 */
#include "Geometry.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

namespace {

// Lets resizeNearest copy a 3-byte pixel as a single element.
struct Pixel24 {
    uint8_t c[3];
};

// Source index of each destination index: the sample whose centre is nearest.
void nearestIndices(int32_t source, int32_t destination, int32_t* out) {
    for (int32_t i = 0; i < destination; ++i) {
        // This maps the centres of destination samples onto source samples. For source 4 and
        // destination 2, i=0 gives 4/4=1 and i=1 gives 12/4=3. For source 2 and destination 4, the
        // map is 0, 0, 1, 1.
        const int64_t s = (int64_t{2} * i + 1) * source / (int64_t{2} * destination);
        out[i] = static_cast<int32_t>(std::min<int64_t>(s, source - 1));
    }
}

template <class T>
void resizeNearest(const VadImage& image, int32_t width, int32_t height, T* out, int32_t* columns) {
    // The column map is computed once into columns (width entries) and reused for every row. Rows
    // use the same centre formula.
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
template <int C>
void resizeArea(const VadImage& image, int32_t width, int32_t height, uint8_t* out) {
    // The caller uses this only when both sizes divide exactly, so only for shrinking. For a 2×2
    // block of 1, 2, 2, 2, count is 4 and the rounded mean is (7 + 2) / 4 = 2.
    const int32_t fx = image.width / width;
    const int32_t fy = image.height / height;
    const uint32_t count = static_cast<uint32_t>(fx * fy);
    const auto* in = static_cast<const uint8_t*>(image.data);
    const std::size_t stride = static_cast<std::size_t>(image.width) * C;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* block = in + static_cast<std::size_t>(y) * fy * stride;
        uint8_t* dst = out + static_cast<std::size_t>(y) * width * C;
        for (int32_t x = 0; x < width; ++x, block += static_cast<std::size_t>(fx) * C) {
            uint32_t sum[C] = {};
            for (int32_t j = 0; j < fy; ++j) {
                const uint8_t* p = block + j * stride;
                for (int32_t i = 0; i < fx * C; i += C)
                    for (int c = 0; c < C; ++c)
                        sum[c] += p[i + c];
            }
            for (int c = 0; c < C; ++c)
                dst[x * C + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
}

struct Tap {
    int32_t i0;  // offset of the first sample, in channels
    int32_t i1;  // offset of the second sample
    uint32_t w;  // weight of the second sample in 1/256
};

// Centre-aligned mapping, clamped at both edges. For source 2 and destination 4: i=1 gives s=0.25,
// so taps 0 and 1 with w=64; i=3 gives s=1.25, clamped to 1, so both taps are 1 with w=0.
Tap bilinearTap(int32_t i, int32_t source, int32_t destination, int channels) {
    const double s = std::clamp((i + 0.5) * source / destination - 0.5, 0.0, static_cast<double>(source - 1));
    const auto i0 = static_cast<int32_t>(s);
    return Tap{i0 * channels, std::min(i0 + 1, source - 1) * channels,
               static_cast<uint32_t>((s - i0) * 256.0 + 0.5)};
}

// One source row resampled across, in 1/256 steps.
template <int C>
void resampleRow(const uint8_t* row, const Tap* columns, int32_t width, uint16_t* out) {
    for (int32_t x = 0; x < width; ++x) {
        const Tap& t = columns[x];
        for (int c = 0; c < C; ++c)
            out[x * C + c] = static_cast<uint16_t>(row[t.i0 + c] * (256 - t.w) + row[t.i1 + c] * t.w);
    }
}

// Rows are resampled across once each and kept while the output walks down between them.
template <int C>
void resizeBilinear(const VadImage& image, int32_t width, int32_t height, uint8_t* out, Tap* columns,
                    uint16_t* rows) {
    for (int32_t x = 0; x < width; ++x)
        columns[x] = bilinearTap(x, image.width, width, C);
    const auto* in = static_cast<const uint8_t*>(image.data);
    const std::size_t stride = static_cast<std::size_t>(image.width) * C;
    const std::size_t rowSize = static_cast<std::size_t>(width) * C;
    // The output walks down, so it needs at most two source rows at a time. An empty slot, or the
    // one holding the lower row, is replaced, which keeps the row still needed for the next
    // output.
    uint16_t* cached[2] = {rows, rows + rowSize};
    int32_t cachedRow[2] = {-1, -1};
    const auto rowOf = [&](int32_t source) -> const uint16_t* {
        for (int k = 0; k < 2; ++k)
            if (cachedRow[k] == source) return cached[k];
        const int k = cachedRow[0] == -1 || cachedRow[0] < cachedRow[1] ? 0 : 1;
        resampleRow<C>(in + static_cast<std::size_t>(source) * stride, columns, width, cached[k]);
        cachedRow[k] = source;
        return cached[k];
    };
    for (int32_t y = 0; y < height; ++y) {
        const Tap t = bilinearTap(y, image.height, height, 1);
        const uint16_t* top = rowOf(t.i0);
        const uint16_t* bottom = rowOf(t.i1);
        uint8_t* dst = out + static_cast<std::size_t>(y) * rowSize;
        for (std::size_t i = 0; i < rowSize; ++i)
            dst[i] = static_cast<uint8_t>((top[i] * (256u - t.w) + bottom[i] * t.w + 32768u) >> 16);
    }
}

}  // namespace

int rotateImage(VadImage& image, int32_t code, ScratchPool::Set& scratch) {
    if (!validImage(&image) || code < 0 || code > 2) return -1;
    cv::Mat pixels = asMat(image);
    // Flipping both axes is the 180-degree turn, done in place.
    if (code == 1) {
        cv::flip(pixels, pixels, -1);
        return 0;
    }
    // The turned image has rows and columns swapped, but the byte count is unchanged, so it copies
    // straight back.
    cv::Mat turned(image.width, image.height, pixels.type(), scratch.pixels.bytes(imageBytes(image)));
    // Code 0 turns the way the SDK's colour decoder turns a mounted camera's image, so that depth,
    // IR and colour of one orientation line up.
    cv::rotate(pixels, turned, code == 0 ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
    std::memcpy(image.data, turned.data, imageBytes(image));
    std::swap(image.width, image.height);
    return 0;
}

int mirrorImage(const VadImage& source, VadImage& destination, int32_t flipCode) {
    if (!validImage(&source) || destination.data == nullptr || flipCode < -1 || flipCode > 1) return -1;
    const cv::Mat in = asMat(source);
    // When both records share one buffer, the image is flipped in place. Distinct buffers that
    // overlap are rejected below.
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
    // The block-mean and bilinear kernels handle only 8-bit channels, so 16-bit images always take
    // nearest.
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
        if (bpp == 3) {
            resizeArea<3>(image, width, height, out);
        } else {
            resizeArea<1>(image, width, height, out);
        }
    } else {
        auto* columns = scratch.table.as<Tap>(width);
        auto* rows =
            reinterpret_cast<uint16_t*>(scratch.rows.bytes(static_cast<std::size_t>(width) * bpp * 4));
        if (bpp == 3) {
            resizeBilinear<3>(image, width, height, out, columns, rows);
        } else {
            resizeBilinear<1>(image, width, height, out, columns, rows);
        }
    }
    std::memcpy(image.data, out, outBytes);
    image.width = width;
    image.height = height;
    return 0;
}

int cropImage(VadImage& image, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!validImage(&image) || x < 0 || y < 0 || width <= 0 || height <= 0) return -1;
    // The sum is done in 64 bits so that a large x plus width cannot overflow.
    if (int64_t{x} + width > image.width || int64_t{y} + height > image.height) return -1;
    const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel(image.kind));
    auto* data = static_cast<uint8_t*>(image.data);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bpp;
    // Each row moves towards the start of the buffer and never onto a row still to be read.
    for (int32_t r = 0; r < height; ++r) {
        const std::size_t from = (static_cast<std::size_t>(y + r) * image.width + x) * bpp;
        // memmove is needed because a row's source and destination can overlap. For example, with
        // y=0 and a small x, row 0 moves only x*bpp bytes.
        std::memmove(data + static_cast<std::size_t>(r) * rowBytes, data + from, rowBytes);
    }
    image.width = width;
    image.height = height;
    return 0;
}

}  // namespace vad
