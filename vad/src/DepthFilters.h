// Filters of 16-bit depth images in millimetres. 0 is "no data" and 65535 "invalid"; neither
// is ever averaged into a valid sample. Source and destination are distinct buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vad {

// Every filter works on the rows [y0, y1) of its output, reading the whole source image, so that
// bands of one image can be filtered on several threads at once.

// Samples below minDepth become 0, samples above maxDepth become aboveValue.
void applyDepthLimits(uint16_t* depth, std::size_t count, uint16_t minDepth, uint16_t maxDepth,
                      uint16_t aboveValue);

// Distance along each pixel's ray to distance along the optical axis: sample * scale[i].
void toAxialDepth(uint16_t* depth, std::size_t count, const float* scale);

// 3x3 median (OpenCV), edges replicated. band holds the band's rows and their two neighbours.
void medianSmooth(const uint16_t* source, uint16_t* destination, int width, int height, int y0, int y1,
                  std::vector<uint16_t>& band);

// Thresholds are in percent: two samples are alike when they differ by at most that share of the
// centre sample.

// Each valid sample becomes the mean of itself and its alike valid neighbours.
void spatialPass(const uint16_t* source, uint16_t* destination, int width, int height, int percent, int y0,
                 int y1);

// A 0 sample enclosed by valid samples (at least minNeighbours of its 8 neighbours, two of them
// on opposite sides) that are alike takes their mean; the rim of a valid region never grows.
void fillHoles(const uint16_t* source, uint16_t* destination, int width, int height, int minNeighbours,
               int percent, int y0, int y1);

// Per-pixel running mean over frames: a sample close to the pixel's history moves the history
// by 1/2^shift of the difference; a far one restarts it. Thresholds: percent of the sample when
// proportional, else percent * 10 millimetres.
class TimeFilter {
public:
    // Before the bands of a frame: true when this frame starts the history afresh.
    bool begin(int width, int height);
    void apply(uint16_t* depth, int width, int y0, int y1, int percent, int shift, bool proportional,
               bool restart);
    void reset() { primed_ = false; }

private:
    std::vector<uint32_t> history_;  // millimetres * 16; 0 = none
    int width_ = 0;
    int height_ = 0;
    bool primed_ = false;
};

}  // namespace vad
