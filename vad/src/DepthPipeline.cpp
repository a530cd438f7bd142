/*
 * Runs one depth frame in place through a chain of optional stages: limits, axial depth, lens
 * correction, median smoothing, speckle removal, spatial passes, hole filling and the time filter.
 * Most stages run over bands of rows through workers_. Stages alternate between the caller's
 * buffer and a scratch buffer: each reads current, writes other, and then swaps the two. The first
 * failed band run clears bandsOk_, and every later stage of that frame is skipped. The last band
 * pass writes the result back into the caller's image and also into last_, which copyLast reads.
 */
#include "DepthPipeline.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

DepthPipeline::DepthPipeline(int bands, int threads)
    : workers_(bands, threads), bandScratch_(static_cast<std::size_t>(workers_.bands())) {}

// Recomputes only when the camera differs from the cached one. Each pixel is undistorted to a
// normalised ray (x, y, 1), and 1 / sqrt(1 + x² + y²) is the cosine of its angle to the axis. For
// example, a ray at (0.75, 0) gives 1 / 1.25 = 0.8.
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
    // With no rectification or projection matrix, undistortPoints returns normalised coordinates,
    // so each result is a ray at unit depth.
    cv::undistortPoints(pixels, rays, cv::Mat(camera.matrix()), camera.coefficients());
    scale_.resize(rays.size());
    for (std::size_t i = 0; i < rays.size(); ++i) {
        const double s = 1.0 / std::sqrt(1.0 + double{rays[i].x} * rays[i].x + double{rays[i].y} * rays[i].y);
        // A ray the lens model cannot give (an extreme distortion) keeps its pixel's depth as it is:
        // the axial step must never turn a non-finite product into an integer.
        scale_[i] = std::isfinite(s) && s > 0.0 && s <= 1.0 ? static_cast<float>(s) : 1.0f;
    }
    return scale_.data();
}

template <class Stage>
void DepthPipeline::forEachBand(int height, Stage&& stage) {
    if (!bandsOk_) return;  // a stage failed: the rest of the chain is skipped
    // Bands whose row range is empty are skipped. That can happen when there are more bands than
    // rows.
    bandsOk_ = workers_.run([&](int band) {
        int y0 = 0;
        int y1 = 0;
        workers_.rowsOf(band, height, &y0, &y1);
        if (y0 < y1) stage(band, y0, y1);
    });
}

// Returns 0 on success, or -1 when any band run of the frame failed.
int DepthPipeline::process(VadImage& depth, const Parameters& p, const Switches& s) {
    bandsOk_ = true;
    const int w = depth.width;
    const int h = depth.height;
    const std::size_t n = pixelCount(depth);
    const auto rowStart = [w](int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w); };
    auto* data = static_cast<uint16_t*>(depth.data);

    // A maxDepth of 0 turns the limits off. The values are clamped to the 16-bit range, so -5
    // becomes 0 and 70000 becomes 65535.
    const bool limits = p.maxDepth > 0;
    const auto minDepth = static_cast<uint16_t>(std::clamp<int32_t>(p.minDepth, 0, 65535));
    const auto maxDepth = static_cast<uint16_t>(std::clamp<int32_t>(p.maxDepth, 0, 65535));
    const auto aboveMax = static_cast<uint16_t>(std::clamp<int32_t>(p.aboveMax, 0, 65535));
    const CameraModel camera = p.depth.set ? p.depth.scaledTo(w, h) : CameraModel{};
    const float* scale = s.realDepth && camera.set ? axialScale(camera) : nullptr;
    // Both steps change each pixel alone, so they share one in-place band pass. Scale is offset by
    // the same first index as the pixels because it holds w*h entries for the camera scaled to
    // this image.
    if (limits || scale != nullptr) {
        forEachBand(h, [&](int, int y0, int y1) {
            const std::size_t first = rowStart(y0);
            const std::size_t count = rowStart(y1) - first;
            if (limits) applyDepthLimits(data + first, count, minDepth, maxDepth, aboveMax);
            if (scale != nullptr) toAxialDepth(data + first, count, scale + first);
        });
    }

    // When an odd number of stages has run, current ends in scratch and must be copied back at the
    // end.
    uint16_t* current = data;
    uint16_t* other = scratch_.as<uint16_t>(n);
    const auto next = [&] { std::swap(current, other); };
    if (s.depthDistortion && camera.set && camera.distorted()) {
        undistort_.prepare(camera);
        forEachBand(h, [&](int, int y0, int y1) {
            undistort_.nearest16(current, other, rowStart(y0), rowStart(y1));
        });
        next();
    }
    if (s.smoothing) {
        forEachBand(h, [&](int band, int y0, int y1) {
            medianSmooth(current, other, w, h, y0, y1, bandScratch_[static_cast<std::size_t>(band)]);
        });
        next();
    }
    if (s.spatialFilter) {
        const FilterSettings& f = p.filters;
        const int minSize = f.badBlockThreshold();
        if (minSize > 1) {
            const int percent = f.firstSpatialThreshold();
            speckles_.reserve(n);
            forEachBand(h, [&](int band, int y0, int y1) {
                speckles_.markJoins(current, w, h, percent, y0, y1,
                                    bandScratch_[static_cast<std::size_t>(band)]);
            });
            // When the search is not local, it can reach across band edges, so apply runs once
            // over the whole image on this thread. This call bypasses forEachBand, so it checks
            // bandsOk_ itself.
            if (SpeckleFilter::searchesLocally(minSize)) {
                forEachBand(
                    h, [&](int, int y0, int y1) { speckles_.apply(current, other, w, h, minSize, y0, y1); });
            } else if (bandsOk_) {
                speckles_.apply(current, other, w, h, minSize, 0, h);
            }
            next();
        }
        for (int pass = 0; pass < f.spatialCount(); ++pass) {
            // The first pass uses the first threshold; every later pass uses the second.
            const int percent = pass == 0 ? f.firstSpatialThreshold() : f.secondSpatialThreshold();
            forEachBand(h, [&](int, int y0, int y1) { spatialPass(current, other, w, h, percent, y0, y1); });
            next();
        }
        for (int pass = 0; pass < f.fillHoleCount(); ++pass) {
            forEachBand(h, [&](int, int y0, int y1) {
                fillHoles(current, other, w, h, f.fillHoleThreshold(), f.firstSpatialThreshold(), y0, y1);
            });
            next();
        }
    }

    bool restart = false;
    if (s.timeFilter) {
        // Computed once, before the bands, so every band of the frame agrees on whether the
        // history restarts.
        restart = time_.begin(w, h);
    } else {
        time_.reset();
    }
    // last_ only grows, so a smaller frame reuses the larger buffer.
    if (last_.size() < n) last_.resize(n);
    forEachBand(h, [&](int, int y0, int y1) {
        const std::size_t first = rowStart(y0);
        const std::size_t bytes = (rowStart(y1) - first) * sizeof(uint16_t);
        if (s.timeFilter) {
            time_.apply(current, w, y0, y1, p.filters.timeThreshold(), p.filters.timeShift(),
                        p.timeFilterDepth, restart);
        }
        // The copy into last_ is taken after the write-back, so last_ always matches what the
        // caller receives.
        if (current != data) std::memcpy(data + first, current + first, bytes);
        std::memcpy(last_.data() + first, data + first, bytes);
    });
    workers_.rest();
    if (!bandsOk_) return -1;
    // The size is recorded only on success.
    lastWidth_ = w;
    lastHeight_ = h;
    return 0;
}

int DepthPipeline::copyLast(VadImage& out, std::size_t capacity) const {
    const std::size_t bytes = static_cast<std::size_t>(lastWidth_) * lastHeight_ * sizeof(uint16_t);
    // Before any successful frame the size is 0×0, so copyLast returns -1.
    if (bytes == 0 || bytes > capacity) return -1;
    std::memcpy(out.data, last_.data(), bytes);
    out.kind = kVadGray16;
    out.width = lastWidth_;
    out.height = lastHeight_;
    return 0;
}

}  // namespace vad
