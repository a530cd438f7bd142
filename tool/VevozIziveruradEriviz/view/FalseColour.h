// The live view's colourings. A frame is converted to 8 bits with OpenCV's scaled conversion, then
// coloured through a table of the 256 levels built once by running the rest of the OpenCV chain (rainbow
// colour map, blackening, channel order) over every level, so a frame costs no allocation once its
// buffers exist, and the result is the chain's, bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

// IR to 8 bits: value * 255 / 3824, rounded, clamped.
constexpr double kIrScale = 0.06668410041841004;

// Scale and offset of the pane's depth mapping: min..max onto 0..255, or 0..max when max <= min.
struct LevelScale {
    double scale;
    double offset;
};
LevelScale depthLevelScale(int slopeMin, int slopeMax);
// The point-cloud view's variant: the range is 1 when min >= max.
LevelScale cloudLevelScale(int slopeMin, int slopeMax);

// 8-bit level of one 16-bit value under a scale, as cv::Mat::convertTo computes it.
uint8_t levelOf(uint16_t value, LevelScale s);
uint8_t irLevel(uint16_t value);
// levelOf for every 16-bit value at once.
void buildLevelTable(LevelScale s, std::vector<uint8_t>& table);

// Sets the two end colours of the rainbow map, B, G, R (0, 0, 255) and (255, 0, 170), to black.
void blackenBackground(cv::Mat& bgr);

// The 256 colours of the rainbow map (OpenCV colour map 4), B, G, R.
const std::array<cv::Vec3b, 256>& rainbowBgr();

// 16-bit value -> 8 bits for IR images.
class IrTable {
public:
    static const IrTable& instance();
    // ir16 (CV_16UC1) -> out (CV_8UC1, reused when its size matches), converted as a whole image.
    void apply(const cv::Mat& ir16, cv::Mat& out) const;
    uint8_t operator[](uint16_t v) const { return table_[v]; }

private:
    IrTable();
    std::vector<uint8_t> table_;
};

// 16-bit depth -> R, G, B false colour of the pane, with optional blackened ends.
class DepthColourTable {
public:
    // Rebuilds the table only when the bounds or the blackening changed.
    void configure(int slopeMin, int slopeMax, bool blackBackground);
    // depth16 (CV_16UC1) -> out (CV_8UC3, R, G, B) through level (the image in 8 bits); both are
    // the caller's, reused while their size matches.
    void apply(const cv::Mat& depth16, cv::Mat& level, cv::Mat& out) const;
    // The colour of one value, R, G, B.
    const uint8_t* rgb(uint16_t v) const { return &colours_[4u * levelOf(v, scale_)]; }

private:
    bool built_ = false;
    int min_ = 0;
    int max_ = 0;
    bool black_ = false;
    LevelScale scale_{0.0, 0.0};
    // R, G, B and a spare byte per level.
    std::array<uint8_t, 4 * 256> colours_{};
    // The same colours as R | G << 8 | B << 16, for eight pixels at a time.
    std::array<uint64_t, 256> words_{};
};
