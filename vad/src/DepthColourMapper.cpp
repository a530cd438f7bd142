#include "DepthColourMapper.h"

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

namespace {

// Where one depth pixel lands in the colour image.
class Projector {
public:
    Projector(const MappingSetup& setup, const CameraModel& depth, const CameraModel& colour)
        : setup_(setup), depth_(depth), colour_(colour) {}

    struct Landing {
        double u, v;   // colour pixel coordinates
        double z;      // depth along the colour camera's axis
        double halfU;  // half the pixel's footprint in colour pixels
        double halfV;
    };

    bool land(double rayX, double rayY, uint16_t sample, Landing& out) const {
        double d = sample;
        if (!setup_.axialDepth) d /= std::sqrt(1.0 + rayX * rayX + rayY * rayY);
        const cv::Vec3d p = setup_.rotation * cv::Vec3d(rayX * d, rayY * d, d) + setup_.translation;
        if (p[2] <= 0) return false;
        double x = p[0] / p[2];
        double y = p[1] / p[2];
        if (!setup_.colourUndistorted && colour_.distorted()) {
            double xd = 0, yd = 0;
            colour_.distort(x, y, xd, yd);
            x = xd;
            y = yd;
        }
        out.u = colour_.fx * x + colour_.cx;
        out.v = colour_.fy * y + colour_.cy;
        out.z = p[2];
        // A little more than half a pixel, so that footprints meeting exactly never leave a gap.
        out.halfU = std::min(4.0, 0.5 * colour_.fx * d / (depth_.fx * p[2]) + 0.01);
        out.halfV = std::min(4.0, 0.5 * colour_.fy * d / (depth_.fy * p[2]) + 0.01);
        return true;
    }

private:
    const MappingSetup& setup_;
    const CameraModel& depth_;
    const CameraModel& colour_;
};

// Each depth sample covers the colour pixels whose centres lie in its footprint; where
// footprints overlap the nearest sample wins.
template <class T>
void splat(const VadImage& depth, const T* ir, const float* rayX, const float* rayY,
           const Projector& projector, int width, int height, uint16_t* z, T* irOut) {
    const auto* samples = static_cast<const uint16_t*>(depth.data);
    const std::size_t n = pixelCount(depth);
    Projector::Landing l{};
    for (std::size_t i = 0; i < n; ++i) {
        if (!validDepthSample(samples[i]) || !projector.land(rayX[i], rayY[i], samples[i], l)) continue;
        const int u0 = std::max(0, static_cast<int>(std::ceil(l.u - l.halfU)));
        const int u1 = std::min(width, static_cast<int>(std::ceil(l.u + l.halfU)));
        const int v0 = std::max(0, static_cast<int>(std::ceil(l.v - l.halfV)));
        const int v1 = std::min(height, static_cast<int>(std::ceil(l.v + l.halfV)));
        if (u0 >= u1 || v0 >= v1) continue;
        const auto value = static_cast<uint16_t>(std::min(65534.0, std::max(1.0, std::floor(l.z + 0.5))));
        for (int v = v0; v < v1; ++v) {
            for (int u = u0; u < u1; ++u) {
                const std::size_t at = static_cast<std::size_t>(v) * width + u;
                if (z[at] != 0 && z[at] <= value) continue;
                z[at] = value;
                if (irOut != nullptr) irOut[at] = ir[i];
            }
        }
    }
}

}  // namespace

const DepthColourMapper::Rays& DepthColourMapper::rays(const CameraModel& camera, bool undistorted) {
    if (camera == rays_.camera && undistorted == rays_.undistorted && !rays_.x.empty()) return rays_;
    rays_.camera = camera;
    rays_.undistorted = undistorted;
    const int w = camera.width;
    const int h = camera.height;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    rays_.x.resize(n);
    rays_.y.resize(n);
    if (undistorted || !camera.distorted()) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                rays_.x[static_cast<std::size_t>(y) * w + x] =
                    static_cast<float>((x - camera.cx) / camera.fx);
                rays_.y[static_cast<std::size_t>(y) * w + x] =
                    static_cast<float>((y - camera.cy) / camera.fy);
            }
        }
        return rays_;
    }
    std::vector<cv::Point2f> pixels;
    pixels.reserve(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.emplace_back(static_cast<float>(x), static_cast<float>(y));
    std::vector<cv::Point2f> normalised;
    cv::undistortPoints(pixels, normalised, cv::Mat(camera.matrix()), camera.coefficients());
    for (std::size_t i = 0; i < n; ++i) {
        rays_.x[i] = normalised[i].x;
        rays_.y[i] = normalised[i].y;
    }
    return rays_;
}

int DepthColourMapper::depthToColour(const VadImage& depth, const VadImage& colour, VadImage& mappedColour,
                                     const MappingSetup& setup) {
    if (!setup.depth.set || !setup.colour.set) return -1;
    const CameraModel colourCamera = setup.colour.scaledTo(colour.width, colour.height);
    const CameraModel depthCamera = setup.depth.scaledTo(depth.width, depth.height);
    const Rays& r = rays(depthCamera, setup.depthUndistorted);
    const Projector projector(setup, depthCamera, colourCamera);
    const auto* samples = static_cast<const uint16_t*>(depth.data);
    const auto* in = static_cast<const uint8_t*>(colour.data);
    auto* out = static_cast<uint8_t*>(mappedColour.data);
    const std::size_t n = pixelCount(depth);
    Projector::Landing l{};
    for (std::size_t i = 0; i < n; ++i) {
        std::memset(out + i * 3, 0, 3);
        if (!validDepthSample(samples[i]) || !projector.land(r.x[i], r.y[i], samples[i], l)) continue;
        const double u = std::floor(l.u + 0.5);
        const double v = std::floor(l.v + 0.5);
        if (u < 0 || v < 0 || u >= colour.width || v >= colour.height) continue;
        std::memcpy(out + i * 3,
                    in + (static_cast<std::size_t>(v) * colour.width + static_cast<std::size_t>(u)) * 3, 3);
    }
    mappedColour.kind = kVadColour24;
    mappedColour.width = depth.width;
    mappedColour.height = depth.height;
    return 0;
}

int DepthColourMapper::colourToDepth(const VadImage& colour, const VadImage& depth, const VadImage* ir,
                                     VadImage* mappedDepth, VadImage* mappedIr, const MappingSetup& setup) {
    if (!setup.depth.set || !setup.colour.set) return -1;
    if (mappedIr != nullptr && (ir == nullptr || ir->width != depth.width || ir->height != depth.height))
        return -1;
    const CameraModel colourCamera = setup.colour.scaledTo(colour.width, colour.height);
    const CameraModel depthCamera = setup.depth.scaledTo(depth.width, depth.height);
    const Rays& r = rays(depthCamera, setup.depthUndistorted);
    const Projector projector(setup, depthCamera, colourCamera);
    const int w = colour.width;
    const int h = colour.height;
    const std::size_t n = pixelCount(colour);
    uint16_t* z =
        mappedDepth != nullptr ? static_cast<uint16_t*>(mappedDepth->data) : zbuffer_.as<uint16_t>(n);
    std::memset(z, 0, n * sizeof(uint16_t));
    if (mappedIr == nullptr) {
        splat<uint16_t>(depth, nullptr, r.x.data(), r.y.data(), projector, w, h, z, nullptr);
    } else if (ir->kind == kVadGray16) {
        auto* out = static_cast<uint16_t*>(mappedIr->data);
        std::memset(out, 0, n * sizeof(uint16_t));
        splat(depth, static_cast<const uint16_t*>(ir->data), r.x.data(), r.y.data(), projector, w, h, z, out);
    } else {
        auto* out = static_cast<uint8_t*>(mappedIr->data);
        std::memset(out, 0, n);
        splat(depth, static_cast<const uint8_t*>(ir->data), r.x.data(), r.y.data(), projector, w, h, z, out);
    }
    if (mappedDepth != nullptr) {
        mappedDepth->kind = kVadGray16;
        mappedDepth->width = colour.width;
        mappedDepth->height = colour.height;
    }
    if (mappedIr != nullptr) {
        mappedIr->kind = ir->kind;
        mappedIr->width = colour.width;
        mappedIr->height = colour.height;
    }
    return 0;
}

int DepthColourMapper::colourToIrOnPlane(const VadImage& colour, const VadImage& ir, uint16_t distance,
                                         VadImage& mappedIr, const MappingSetup& setup) {
    const std::size_t n = pixelCount(ir);
    auto* plane = plane_.as<uint16_t>(n);
    std::fill(plane, plane + n, distance);
    const VadImage depth{plane, kVadGray16, ir.width, ir.height};
    MappingSetup axial = setup;
    axial.axialDepth = true;
    return colourToDepth(colour, depth, &ir, nullptr, &mappedIr, axial);
}

}  // namespace vad
