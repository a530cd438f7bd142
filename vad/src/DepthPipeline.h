// The per-frame chain of a depth image: limits, axial depth, lens correction, smoothing,
// spatial filters, time filter, each stage on bands of rows in parallel. One chain per library
// object; its caller serialises the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "BandWorkers.h"
#include "DepthFilters.h"
#include "ScratchBuffer.h"
#include "Settings.h"
#include "SpeckleFilter.h"
#include "Undistortion.h"

namespace vad {

class DepthPipeline {
public:
    // Each stage of a frame runs over bands of rows on a few threads; more bands than threads
    // keep every thread busy when one of them is held up.
    static constexpr int kDefaultBands = 16;
    static constexpr int kDefaultThreads = 8;
    explicit DepthPipeline(int bands = kDefaultBands, int threads = kDefaultThreads);

    int process(VadImage& depth, const Parameters& parameters, const Switches& switches);
    // Copies the last processed image; -1 when there is none or it does not fit capacity bytes.
    int copyLast(VadImage& out, std::size_t capacity) const;
    void reset() { time_.reset(); }

private:
    // 1 / length of each pixel's ray at unit depth, through the lens model.
    const float* axialScale(const CameraModel& camera);

    // Calls stage(band, y0, y1) for the rows of every band of an image height rows tall, unless an
    // earlier stage of the frame failed.
    template <class Stage>
    void forEachBand(int height, Stage&& stage);

    BandWorkers workers_;
    bool bandsOk_ = true;
    std::vector<std::vector<uint16_t>> bandScratch_;  // one per band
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
