// The six images of one camera instant, in the order the reader and the processing use them.
#pragma once

#include <opencv2/core.hpp>

struct FrameSet {
    cv::Mat depth;        // 16-bit depth (or fused multi-range depth)
    cv::Mat ir;           // 16-bit IR
    cv::Mat rgb;          // 8-bit colour, R, G, B bytes
    cv::Mat mappedRgb;    // colour mapped onto depth
    cv::Mat mappedDepth;  // 16-bit depth mapped onto colour
    cv::Mat mappedIr;     // 16-bit IR mapped onto colour
};
