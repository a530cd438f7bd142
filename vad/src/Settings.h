// Parameters and switches of the processing, copied out by each operation so that setters on
// other threads never change them halfway through a frame.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>

#include "CameraModel.h"

namespace vad {

// The eleven filter values in the order of VadFilterParams, read with sane bounds.
struct FilterSettings {
    int32_t values[11] = {6, 3, 2, 4, 5, 5, 0, 5, 2, 2, 0};

    int timeThreshold() const { return get(0, 0, 100); }
    int timeShift() const { return get(1, 0, 8); }
    int fillHoleThreshold() const { return get(2, 1, 8); }
    int badBlockThreshold() const { return get(3, 0, 4096); }  // smallest kept speckle
    int firstSpatialThreshold() const { return get(4, 0, 100); }
    int secondSpatialThreshold() const { return get(5, 0, 100); }
    int spatialCount() const { return get(8, 0, 4); }
    int fillHoleCount() const { return get(9, 0, 4); }

private:
    int get(int i, int lo, int hi) const { return std::clamp<int32_t>(values[i], lo, hi); }
};

struct Parameters {
    CameraModel depth;                           // depth and IR sensor
    CameraModel colour;                          // colour sensor
    cv::Matx33d rotation = cv::Matx33d::eye();   // depth to colour
    cv::Vec3d translation = cv::Vec3d(0, 0, 0);  // millimetres
    FilterSettings filters;
    int32_t minDepth = 0;
    int32_t maxDepth = 0;  // 0: no limits
    int32_t aboveMax = 0;  // value of samples above maxDepth
    bool timeFilterDepth = false;
};

struct Switches {
    bool realDepth = false;
    bool depthDistortion = false;
    bool irDistortion = false;
    bool colourDistortion = false;
    bool colourCorrection = false;
    bool smoothing = false;
    bool timeFilter = false;
    bool spatialFilter = false;
};

}  // namespace vad
