#include "YuvToColour.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

#include "ImageCheck.h"

namespace vad {

int yuvToColour(VadImage& image, int32_t decodedFormat, int32_t colourFormat, ScratchBuffer& scratch) {
    if (image.data == nullptr || !validSize(image.width, image.height)) return -1;
    if (image.width % 2 != 0 || image.height % 2 != 0) return -1;
    int code = 0;
    if (decodedFormat == kYuvPlanar420 && colourFormat == kColourRgb) {
        code = cv::COLOR_YUV2RGB_I420;
    } else if (decodedFormat == kYuvPlanar420 && colourFormat == kColourBgr) {
        code = cv::COLOR_YUV2BGR_I420;
    } else if (decodedFormat == kYuvNv12 && colourFormat == kColourRgb) {
        code = cv::COLOR_YUV2RGB_NV12;
    } else if (decodedFormat == kYuvNv12 && colourFormat == kColourBgr) {
        code = cv::COLOR_YUV2BGR_NV12;
    } else {
        return -1;
    }
    const cv::Mat yuv(image.height * 3 / 2, image.width, CV_8UC1, image.data);
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 3;
    cv::Mat colour(image.height, image.width, CV_8UC3, scratch.bytes(bytes));
    cv::cvtColor(yuv, colour, code);
    std::memcpy(image.data, colour.data, bytes);
    image.kind = kVadColour24;
    return 0;
}

}  // namespace vad
