// The per-frame chain of a depth image: limits, axial depth, lens correction, smoothing,
// spatial filters, time filter. One chain per library object; its caller serialises the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "DepthFilters.h"
#include "ScratchBuffer.h"
#include "Settings.h"
#include "Undistortion.h"

namespace vad {

class DepthPipeline {
public:
    int process(VadImage& depth, const Parameters& parameters, const Switches& switches);
    // Copies the last processed image; -1 when there is none or it does not fit capacity bytes.
    int copyLast(VadImage& out, std::size_t capacity) const;
    void reset() { time_.reset(); }

private:
    // 1 / length of each pixel's ray at unit depth, through the lens model.
    const float* axialScale(const CameraModel& camera);

    UndistortTable undistort_;
    CameraModel scaleCamera_;
    std::vector<float> scale_;
    ScratchBuffer scratch_;
    SpeckleFilter speckles_;
    TimeFilter time_;
    std::vector<uint16_t> last_;
    int32_t lastWidth_ = 0;
    int32_t lastHeight_ = 0;
};

}  // namespace vad
