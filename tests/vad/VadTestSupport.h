// Library objects and small synthetic images for the pre-processing library's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "APIVadAdiRuvuvoz.h"

namespace vadtest {

inline std::unique_ptr<APIVadAdiRuvuvoz> makeLibrary() {
    return std::unique_ptr<APIVadAdiRuvuvoz>(Get_APIVadAdiRuvuvoz());
}

// Pixels of one image kind with room for a larger result, and the record that describes them.
template <class T>
struct Image {
    Image(int32_t kind, int32_t width, int32_t height, int channels = 1, std::size_t room = 0)
        : pixels(std::max<std::size_t>(room, static_cast<std::size_t>(width) * height * channels)),
          record{pixels.data(), kind, width, height},
          channels(channels) {}

    T& at(int x, int y, int c = 0) {
        return pixels[(static_cast<std::size_t>(y) * record.width + x) * channels + c];
    }

    std::vector<T> pixels;
    VadImage record;
    int channels;
};

using Depth = Image<uint16_t>;
using Colour = Image<uint8_t>;

inline Depth depthImage(int32_t width, int32_t height, uint16_t value, std::size_t room = 0) {
    Depth d(kVadGray16, width, height, 1, room);
    std::fill(d.pixels.begin(), d.pixels.end(), value);
    return d;
}

inline Colour colourImage(int32_t width, int32_t height, std::size_t room = 0) {
    return Colour(kVadColour24, width, height, 3, room);
}

struct Pinhole {
    double fx, fy, cx, cy;
    int32_t width, height;

    std::vector<double> matrix() const { return {fx, 0, cx, 0, fy, cy, 0, 0, 1}; }
};

// The lens model (k1, k2, p1, p2, k3) applied to a pixel of the ideal image.
inline void distortPixel(const Pinhole& c, const double k[5], double u, double v, double& ud, double& vd) {
    const double x = (u - c.cx) / c.fx;
    const double y = (v - c.cy) / c.fy;
    const double r2 = x * x + y * y;
    const double radial = 1 + k[0] * r2 + k[1] * r2 * r2 + k[4] * r2 * r2 * r2;
    const double xd = x * radial + 2 * k[2] * x * y + k[3] * (r2 + 2 * x * x);
    const double yd = y * radial + k[2] * (r2 + 2 * y * y) + 2 * k[3] * x * y;
    ud = c.fx * xd + c.cx;
    vd = c.fy * yd + c.cy;
}

}  // namespace vadtest
