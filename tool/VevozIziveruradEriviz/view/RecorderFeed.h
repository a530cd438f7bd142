// The hand-over of processed sets from a pane's processing thread to that pane's recorders: the image
// recorder gets the raw IR and depth and the colour in the writer's B, G, R order; the video recorder
// gets every stream as an 8-bit three-channel frame (the shown false-colour depth and 8-bit IR).
#pragma once

#include <atomic>
#include <opencv2/core.hpp>

class QCycleSaveImage;
class QCycleSaveVideo;

// src as an 8-bit three-channel B, G, R frame into out (reused when its size matches): grey is
// spread over the channels, R, G, B order swapped when rgbOrder; anything else leaves out empty.
void toVideoFrame(const cv::Mat& src, bool rgbOrder, cv::Mat& out);

class RecorderFeed {
public:
    // Either may be null; set from the GUI thread before recording starts.
    void setRecorders(QCycleSaveImage* images, QCycleSaveVideo* video);

    // One processed set, in the processing thread. rawRgb and shownDepth are in R, G, B order, shownIr
    // is 8-bit grey (or R, G, B). Empty images stay empty.
    void feed(const cv::Mat& rawIr, const cv::Mat& rawDepth, const cv::Mat& rawRgb, const cv::Mat& shownIr,
              const cv::Mat& shownDepth, bool imagesOn, bool videoOn);

private:
    std::atomic<QCycleSaveImage*> images_{nullptr};
    std::atomic<QCycleSaveVideo*> video_{nullptr};
    // Conversion buffers, reused from set to set.
    cv::Mat rgbBgr_, irVideo_, depthVideo_, rgbVideo_;
};
