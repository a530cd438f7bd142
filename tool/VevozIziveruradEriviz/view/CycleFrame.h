// The images of one moment as the recorders take them: IR, depth and colour.
#pragma once

#include <opencv2/core.hpp>

struct CycleFrame {
    cv::Mat ir;
    cv::Mat depth;
    cv::Mat rgb;
};
