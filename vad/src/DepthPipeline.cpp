#include "DepthPipeline.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

const float* DepthPipeline::axialScale(const CameraModel& camera) {
    if (camera == scaleCamera_ && !scale_.empty()) return scale_.data();
    scaleCamera_ = camera;
    const int w = camera.width;
    const int h = camera.height;
    std::vector<cv::Point2f> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.emplace_back(static_cast<float>(x), static_cast<float>(y));
    std::vector<cv::Point2f> rays;
    cv::undistortPoints(pixels, rays, cv::Mat(camera.matrix()), camera.coefficients());
    scale_.resize(rays.size());
    for (std::size_t i = 0; i < rays.size(); ++i)
        scale_[i] = static_cast<float>(1.0 / std::sqrt(1.0 + rays[i].x * rays[i].x + rays[i].y * rays[i].y));
    return scale_.data();
}

int DepthPipeline::process(VadImage& depth, const Parameters& p, const Switches& s) {
    const int w = depth.width;
    const int h = depth.height;
    const std::size_t n = pixelCount(depth);
    auto* data = static_cast<uint16_t*>(depth.data);

    if (p.maxDepth > 0) {
        applyDepthLimits(data, n, static_cast<uint16_t>(std::clamp<int32_t>(p.minDepth, 0, 65535)),
                         static_cast<uint16_t>(std::clamp<int32_t>(p.maxDepth, 0, 65535)),
                         static_cast<uint16_t>(std::clamp<int32_t>(p.aboveMax, 0, 65535)));
    }
    const CameraModel camera = p.depth.set ? p.depth.scaledTo(w, h) : CameraModel{};
    if (s.realDepth && camera.set) toAxialDepth(data, n, axialScale(camera));

    uint16_t* current = data;
    uint16_t* other = scratch_.as<uint16_t>(n);
    const auto next = [&] { std::swap(current, other); };
    if (s.depthDistortion && camera.set && camera.distorted()) {
        undistort_.prepare(camera);
        undistort_.nearest16(current, other);
        next();
    }
    if (s.smoothing) {
        medianSmooth(current, other, w, h);
        next();
    }
    if (s.spatialFilter) {
        const FilterSettings& f = p.filters;
        if (f.badBlockThreshold() > 0) {
            speckles_.apply(current, other, w, h, f.badBlockThreshold(), f.firstSpatialThreshold());
            next();
        }
        for (int pass = 0; pass < f.spatialCount(); ++pass) {
            spatialPass(current, other, w, h,
                        pass == 0 ? f.firstSpatialThreshold() : f.secondSpatialThreshold());
            next();
        }
        for (int pass = 0; pass < f.fillHoleCount(); ++pass) {
            fillHoles(current, other, w, h, f.fillHoleThreshold(), f.firstSpatialThreshold());
            next();
        }
    }
    if (s.timeFilter) {
        time_.apply(current, w, h, p.filters.timeThreshold(), p.filters.timeShift(), p.timeFilterDepth);
    } else {
        time_.reset();
    }
    if (current != data) std::memcpy(data, current, n * sizeof(uint16_t));

    if (last_.size() < n) last_.resize(n);
    std::memcpy(last_.data(), data, n * sizeof(uint16_t));
    lastWidth_ = w;
    lastHeight_ = h;
    return 0;
}

int DepthPipeline::copyLast(VadImage& out, std::size_t capacity) const {
    const std::size_t bytes = static_cast<std::size_t>(lastWidth_) * lastHeight_ * sizeof(uint16_t);
    if (bytes == 0 || bytes > capacity) return -1;
    std::memcpy(out.data, last_.data(), bytes);
    out.kind = kVadGray16;
    out.width = lastWidth_;
    out.height = lastHeight_;
    return 0;
}

}  // namespace vad
