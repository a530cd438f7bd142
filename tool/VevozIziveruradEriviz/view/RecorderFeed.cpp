/*
 * Turns one processed set into what each recorder takes. The image recorder gets raw IR and depth,
 * with the colour swapped to B, G, R. The video recorder gets three 8-bit B, G, R frames made by
 * toVideoFrame. The converted images land in member buffers that are reused from set to set.
 */
#include "RecorderFeed.h"

#include <opencv2/imgproc.hpp>

#include "QCycleSaveImage.h"
#include "QCycleSaveVideo.h"

void toVideoFrame(const cv::Mat& src, bool rgbOrder, cv::Mat& out) {
    // Any depth other than 8-bit, such as a 16-bit raw image, is rejected here, and out is left
    // empty.
    if (src.empty() || src.depth() != CV_8U) {
        out.release();
        return;
    }
    if (src.channels() == 1)
        cv::cvtColor(src, out, cv::COLOR_GRAY2BGR);
    else if (src.channels() == 3 && rgbOrder)
        cv::cvtColor(src, out, cv::COLOR_RGB2BGR);
    else if (src.channels() == 3)
        src.copyTo(out);
    else
        out.release();
}

void RecorderFeed::setRecorders(QCycleSaveImage* images, QCycleSaveVideo* video) {
    images_ = images;
    video_ = video;
}

void RecorderFeed::feed(const cv::Mat& rawIr, const cv::Mat& rawDepth, const cv::Mat& rawRgb,
                        const cv::Mat& shownIr, const cv::Mat& shownDepth, bool imagesOn, bool videoOn) {
    // Each pointer is loaded once into a local, so the check and the push within one set use the
    // same recorder even if setRecorders runs meanwhile.
    QCycleSaveImage* images = images_;
    QCycleSaveVideo* video = video_;
    if (imagesOn && images) {
        if (rawRgb.empty())
            rgbBgr_.release();
        else
            cv::cvtColor(rawRgb, rgbBgr_, cv::COLOR_RGB2BGR);
        images->push({rawIr, rawDepth, rgbBgr_});
    }
    if (videoOn && video) {
        toVideoFrame(shownIr, true, irVideo_);
        toVideoFrame(shownDepth, true, depthVideo_);
        toVideoFrame(rawRgb, true, rgbVideo_);
        video->push({irVideo_, depthVideo_, rgbVideo_});
    }
}
