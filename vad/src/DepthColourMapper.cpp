/*
 * Maps between the depth camera and the colour camera. Each depth pixel's ray, scaled by its
 * sample and moved by the rotation and translation, is projected into the colour image. The rays
 * per depth pixel are computed once and kept until the camera, the undistortion flag or the
 * rotation changes. depthToColour takes the nearest colour pixel for each depth pixel.
 * colourToDepth spreads each depth sample over the colour pixels its footprint covers, keeps the
 * nearest, and can carry IR along. colourToIrOnPlane feeds colourToDepth a depth image of one
 * constant distance.
 */
#include "DepthColourMapper.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

namespace {

// Where one depth pixel lands in the colour image.
class Projector {
public:
    // The footprint is half the ratio of focal lengths: colour fx 600 and depth fx 300 give 1.0
    // colour pixel each way at unit scale. land then scales it by d / pz and caps it at 4.
    Projector(const MappingSetup& setup, const CameraModel& depth, const CameraModel& colour)
        : setup_(setup),
          colour_(colour),
          distort_(!setup.colourUndistorted && colour.distorted()),
          footprintU_(0.5 * colour.fx / depth.fx),
          footprintV_(0.5 * colour.fy / depth.fy) {}

    struct Landing {
        double u, v;   // colour pixel coordinates
        double z;      // depth along the colour camera's axis
        double halfU;  // half the pixel's footprint in colour pixels
        double halfV;
    };

    // rx, ry, rz: the pixel's ray turned into the colour camera; axial: ray length to axis depth.
    bool land(float rx, float ry, float rz, float axial, uint16_t sample, Landing& out) const {
        // Rays have z = 1 in the depth camera, so d must be depth along that camera's axis. Sample
        // times axial converts a distance along the ray to it.
        const double d = setup_.axialDepth ? sample : sample * static_cast<double>(axial);
        const double pz = d * rz + setup_.translation[2];
        if (!(pz > 0)) return false;  // also a NaN from a ray the lens model could not give
        const double inverse = 1.0 / pz;
        // Perspective division gives normalised colour-camera coordinates before any lens
        // distortion is applied.
        double x = (d * rx + setup_.translation[0]) * inverse;
        double y = (d * ry + setup_.translation[1]) * inverse;
        if (distort_) {
            double xd = 0, yd = 0;
            colour_.distort(x, y, xd, yd);
            x = xd;
            y = yd;
        }
        out.u = colour_.fx * x + colour_.cx;
        out.v = colour_.fy * y + colour_.cy;
        if (!std::isfinite(out.u) || !std::isfinite(out.v)) return false;  // never cast to a pixel
        out.z = pz;
        // A little more than half a pixel, so that footprints meeting exactly never leave a gap.
        out.halfU = std::min(4.0, footprintU_ * d * inverse + 0.01);
        out.halfV = std::min(4.0, footprintV_ * d * inverse + 0.01);
        return true;
    }

private:
    const MappingSetup& setup_;
    const CameraModel& colour_;
    const bool distort_;
    const double footprintU_;
    const double footprintV_;
};

// First integer at or above value, for values within the image's range.
int ceilOf(double value) {
    // Truncation toward zero is already the ceiling for negatives: 2.3 gives 3, 2.0 gives 2, and
    // -1.5 gives -1.
    const int i = static_cast<int>(value);
    return i + (value > i ? 1 : 0);
}

}  // namespace

const DepthColourMapper::Rays& DepthColourMapper::rays(const CameraModel& camera, bool undistorted,
                                                       const cv::Matx33d& rotation) {
    // Returns the cached rays when nothing they depend on has changed, so only a change of image
    // size, calibration or rotation pays for the rebuild.
    if (camera == rays_.camera && undistorted == rays_.undistorted && rotation == rays_.rotation &&
        !rays_.x.empty())
        return rays_;
    rays_.camera = camera;
    rays_.undistorted = undistorted;
    rays_.rotation = rotation;
    const int w = camera.width;
    const int h = camera.height;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<cv::Point2f> normalised(n);
    if (undistorted || !camera.distorted()) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                normalised[static_cast<std::size_t>(y) * w + x] =
                    cv::Point2f(static_cast<float>((x - camera.cx) / camera.fx),
                                static_cast<float>((y - camera.cy) / camera.fy));
            }
        }
    } else {
        std::vector<cv::Point2f> pixels;
        pixels.reserve(n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.emplace_back(static_cast<float>(x), static_cast<float>(y));
        // Without R and P arguments, undistortPoints returns normalised ideal coordinates, the
        // same form as the pinhole branch above.
        cv::undistortPoints(pixels, normalised, cv::Mat(camera.matrix()), camera.coefficients());
    }
    rays_.x.resize(n);
    rays_.y.resize(n);
    rays_.z.resize(n);
    rays_.axial.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Vec3d ray(normalised[i].x, normalised[i].y, 1.0);
        const cv::Vec3d turned = rotation * ray;
        rays_.x[i] = static_cast<float>(turned[0]);
        rays_.y[i] = static_cast<float>(turned[1]);
        rays_.z[i] = static_cast<float>(turned[2]);
        // Axial is 1 / |(x, y, 1)|: ray (0.75, 0, 1) has length 1.25, so 1000 mm along the ray is
        // 800 mm along the axis.
        rays_.axial[i] = static_cast<float>(1.0 / cv::norm(ray));
    }
    return rays_;
}

// Each depth sample covers the colour pixels whose centres lie in its footprint; where
// footprints overlap the nearest sample wins.
template <class T>
void DepthColourMapper::splat(const VadImage& depth, const T* ir, const Rays& r, const MappingSetup& setup,
                              const CameraModel& depthCamera, const CameraModel& colourCamera, uint16_t* z,
                              T* irOut) const {
    const Projector projector(setup, depthCamera, colourCamera);
    const int width = colourCamera.width;
    const int height = colourCamera.height;
    const auto* samples = static_cast<const uint16_t*>(depth.data);
    const std::size_t n = pixelCount(depth);
    Projector::Landing l{};
    for (std::size_t i = 0; i < n; ++i) {
        if (!validDepthSample(samples[i]) ||
            !projector.land(r.x[i], r.y[i], r.z[i], r.axial[i], samples[i], l))
            continue;
        // Skips footprints lying wholly outside the colour image, so the clamped ranges below are
        // never empty from the wrong side.
        if (l.u + l.halfU <= 0 || l.v + l.halfV <= 0 || l.u - l.halfU >= width || l.v - l.halfV >= height)
            continue;
        // Covers the colour pixels p with lo <= p < hi. For u = 10.4 and half 0.51 this is [9.89,
        // 10.91), only pixel 10; for u = 10.5 it is [9.99, 11.01), pixels 10 and 11.
        const int u0 = std::max(0, ceilOf(l.u - l.halfU));
        const int u1 = std::min(width, ceilOf(l.u + l.halfU));
        const int v0 = std::max(0, ceilOf(l.v - l.halfV));
        const int v1 = std::min(height, ceilOf(l.v + l.halfV));
        // Rounds the depth to millimetres and caps it at 65534, so 65535 is never written.
        const auto value = static_cast<uint16_t>(std::min(65534.0, l.z + 0.5));
        for (int v = v0; v < v1; ++v) {
            uint16_t* zRow = z + static_cast<std::size_t>(v) * width;
            for (int u = u0; u < u1; ++u) {
                // A pixel already holding a nearer or equal sample keeps it, so ties go to the
                // earlier depth pixel.
                if (zRow[u] != 0 && zRow[u] <= value) continue;
                // At least 1, because 0 marks a colour pixel no sample reached.
                zRow[u] = std::max<uint16_t>(value, 1);
                // IR is taken at the same index as the depth sample, which is why colourToDepth
                // requires the IR image to be the depth image's size.
                if (irOut != nullptr) irOut[static_cast<std::size_t>(v) * width + u] = ir[i];
            }
        }
    }
}

int DepthColourMapper::depthToColour(const VadImage& depth, const VadImage& colour, VadImage& mappedColour,
                                     const MappingSetup& setup) {
    if (!setup.depth.set || !setup.colour.set) return -1;
    const CameraModel colourCamera = setup.colour.scaledTo(colour.width, colour.height);
    const CameraModel depthCamera = setup.depth.scaledTo(depth.width, depth.height);
    const Rays& r = rays(depthCamera, setup.depthUndistorted, setup.rotation);
    const Projector projector(setup, depthCamera, colourCamera);
    const auto* samples = static_cast<const uint16_t*>(depth.data);
    const auto* in = static_cast<const uint8_t*>(colour.data);
    auto* out = static_cast<uint8_t*>(mappedColour.data);
    const std::size_t n = pixelCount(depth);
    Projector::Landing l{};
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t* px = out + i * 3;
        // Every output pixel starts black, so pixels with an invalid, behind-camera or off-image
        // landing stay 0.
        px[0] = px[1] = px[2] = 0;
        if (!validDepthSample(samples[i]) ||
            !projector.land(r.x[i], r.y[i], r.z[i], r.axial[i], samples[i], l))
            continue;
        // The bounds keep the rounded pixel within the image: u just under width - 0.5 rounds to
        // width - 1.
        if (l.u < -0.5 || l.v < -0.5 || l.u >= colour.width - 0.5 || l.v >= colour.height - 0.5) continue;
        const auto u = static_cast<std::size_t>(l.u + 0.5);
        const auto v = static_cast<std::size_t>(l.v + 0.5);
        const uint8_t* src = in + (v * static_cast<std::size_t>(colour.width) + u) * 3;
        px[0] = src[0];
        px[1] = src[1];
        px[2] = src[2];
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
    const Rays& r = rays(depthCamera, setup.depthUndistorted, setup.rotation);
    const std::size_t n = pixelCount(colour);
    // The z-buffer is needed to pick the nearest sample even when only IR is wanted, so it then
    // lives in scratch memory.
    uint16_t* z =
        mappedDepth != nullptr ? static_cast<uint16_t*>(mappedDepth->data) : zbuffer_.as<uint16_t>(n);
    // Zero marks an empty pixel, which the nearest-sample test in splat relies on.
    std::memset(z, 0, n * sizeof(uint16_t));
    if (mappedIr == nullptr) {
        splat<uint16_t>(depth, nullptr, r, setup, depthCamera, colourCamera, z, nullptr);
    } else if (ir->kind == kVadGray16) {
        auto* out = static_cast<uint16_t*>(mappedIr->data);
        std::memset(out, 0, n * sizeof(uint16_t));
        splat(depth, static_cast<const uint16_t*>(ir->data), r, setup, depthCamera, colourCamera, z, out);
    } else {
        auto* out = static_cast<uint8_t*>(mappedIr->data);
        std::memset(out, 0, n);
        splat(depth, static_cast<const uint8_t*>(ir->data), r, setup, depthCamera, colourCamera, z, out);
    }
    if (mappedDepth != nullptr) {
        mappedDepth->kind = kVadGray16;
        mappedDepth->width = colour.width;
        mappedDepth->height = colour.height;
    }
    // The mapped IR keeps the source's kind, 8 or 16 bits, to match which splat variant filled it.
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
    // Every IR pixel gets the same distance, and axialDepth makes it a depth along the axis, so
    // the points form a plane rather than a sphere.
    std::fill(plane, plane + n, distance);
    const VadImage depth{plane, kVadGray16, ir.width, ir.height};
    MappingSetup axial = setup;
    axial.axialDepth = true;
    // With no mapped-depth record, colourToDepth uses its own z-buffer; -1 comes back when either
    // camera is unset.
    return colourToDepth(colour, depth, &ir, nullptr, &mappedIr, axial);
}

}  // namespace vad
