// One pass of the pane's frame processing, without threads or windows: from the working set of raw
// frames and the camera's switches to the display set (false colour, blackening, probe markers and
// their values, IR scaling, the mapped streams).
#pragma once

#include <array>
#include <opencv2/core.hpp>

#include "FalseColour.h"
#include "FrameSet.h"

struct ProcessingSwitches {
    bool depthImage = true;
    bool irImage = false;
    bool rgbImage = false;
    bool mapperDepthToRgb = false;
    bool mapperRgbToDepth = false;
    bool mapperRgbToIr = false;
    bool pointCloud = false;
    bool pointCloudRgb = false;
    bool blackBackground = true;
    int slopeMin = 250;
    int slopeMax = 1450;
    // Draw the measurement point (the region is requested and a valid point was picked).
    bool measureMarker = false;
    int measurePointX = 0;
    int measurePointY = 0;
};

struct ProbePoint {
    int x = 0;
    int y = 0;
};

// IR probe values above this draw a black marker, others a white one.
constexpr int kIrMarkerThreshold = 2500;

// Where a probe's text starts: the depth text always up and left of the point, the IR text there
// only when that keeps it 10 pixels inside the top-left corner.
cv::Point depthTextOrigin(ProbePoint p);
cv::Point irTextOrigin(ProbePoint p);
// A probe at (0, 0) or outside the image moves to the image centre.
void placeProbe(ProbePoint& p, const cv::Mat& image);

class FrameProcessor {
public:
    // Renders into display the streams whose switches are on and whose working image is not empty;
    // the others keep what display held. The working set is only read. The probes are placed on their
    // images first (see placeProbe).
    void process(const FrameSet& working, const ProcessingSwitches& sw, ProbePoint& depthProbe,
                 ProbePoint& irProbe, FrameSet& display);

private:
    DepthColourTable depthTable_;
    // The depth images in 8 bits, one per size that comes, kept from frame to frame.
    cv::Mat depthLevel_;
    cv::Mat mappedDepthLevel_;
};

// What ends one processing cycle, by run state.
enum class CycleSignal { PointCloudUpdate, Refresh, RefreshImage };
struct CycleEnd {
    int sleepMs = 0;
    int count = 0;
    std::array<CycleSignal, 3> emits{};
};
CycleEnd cycleEnd(int runState);
