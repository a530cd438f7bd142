// What the point-cloud view needs from the rest of the tool: its frames, the camera's switches and
// parameters, and two settings. The pane passes the tool's own; the view's tests pass fakes.
#pragma once

#include <opencv2/core.hpp>

#include "PointCloudBuilder.h"
#include "morvex_api.h"

class CloudFrameSource {
public:
    virtual ~CloudFrameSource() = default;
    // Deep copies of the latest raw depth, raw IR and mapped colour; false before the first set.
    virtual bool getDepthIrRgbFrames(cv::Mat* depth, cv::Mat* ir, cv::Mat* mappedRgb) = 0;
    virtual int cameraIndex() const = 0;
};

class CloudEnvironment {
public:
    virtual ~CloudEnvironment() = default;
    virtual int sampleStep() const = 0;
    virtual float pointSize() const = 0;
    // The depth sensor's parameters; false when they cannot be read.
    virtual bool depthParameters(int camIndex, MxCameraParameters* out) const = 0;
    virtual CloudSwitches switches(int camIndex) const = 0;
    // The scene waits this long when no frame was processed yet.
    virtual void sleepMs(int ms) const = 0;
};
