/*
 * Renders a working FrameSet into the display set one stream at a time. Depth goes through the
 * cached colour table, with a white probe dot and its value in mm. IR goes through the shared IR
 * table, with a dot whose shade depends on the probed value. Colour and mapped streams are copied
 * or converted. cycleEnd maps a run state to the pause and the signals that close one processing
 * cycle.
 */
#include "FrameProcessing.h"

#include <opencv2/imgproc.hpp>
#include <string>

namespace {

const cv::Scalar kWhite(255, 255, 255);

void drawProbeText(cv::Mat& image, const std::string& text, cv::Point origin, const cv::Scalar& colour) {
    cv::putText(image, text, origin, cv::FONT_HERSHEY_DUPLEX, 1.0, colour, 1, cv::LINE_8);
}

}  // namespace

cv::Point depthTextOrigin(ProbePoint p) {
    return {p.x - 60, p.y - 20};
}

cv::Point irTextOrigin(ProbePoint p) {
    // Worked: a probe at (50, 25) would put the text at (-10, 5), which is under 10, so the text
    // starts at the probe itself.
    if (p.x - 60 >= 10 && p.y - 20 >= 10) return {p.x - 60, p.y - 20};
    return {p.x, p.y};
}

void placeProbe(ProbePoint& p, const cv::Mat& image) {
    // (0, 0) counts as not yet picked, so a pick of the top-left pixel is also moved to the
    // centre.
    const bool unset = p.x == 0 && p.y == 0;
    // A point picked on an earlier, larger image must not be read.
    const bool outside = p.x < 0 || p.y < 0 || p.x >= image.cols || p.y >= image.rows;
    if (unset || outside) {
        p.x = image.cols / 2;
        p.y = image.rows / 2;
    }
}

void FrameProcessor::process(const FrameSet& working, const ProcessingSwitches& sw, ProbePoint& depthProbe,
                             ProbePoint& irProbe, FrameSet& display) {
    // The table is configured whenever mapped depth may be drawn as well, because that stream is
    // coloured through the same table.
    if ((sw.depthImage || sw.mapperRgbToDepth) || sw.pointCloud)
        depthTable_.configure(sw.slopeMin, sw.slopeMax, sw.blackBackground);

    if ((sw.depthImage || sw.pointCloud) && !working.depth.empty() && working.depth.type() == CV_16UC1) {
        placeProbe(depthProbe, working.depth);
        // The value is read only after placeProbe has put (y, x) inside this image.
        const int value = working.depth.at<uint16_t>(depthProbe.y, depthProbe.x);
        // The table already yields R, G, B; every mark is white, so its order does not matter.
        depthTable_.apply(working.depth, depthLevel_, display.depth);
        const cv::Point at(depthProbe.x, depthProbe.y);
        cv::circle(display.depth, at, 4, kWhite, cv::FILLED);
        drawProbeText(display.depth, std::to_string(value) + " mm", depthTextOrigin(depthProbe), kWhite);
        if (sw.measureMarker)
            cv::circle(display.depth, cv::Point(sw.measurePointX, sw.measurePointY), 6, kWhite, cv::FILLED);
    }

    if ((sw.irImage || sw.pointCloud) && !working.ir.empty() && working.ir.type() == CV_16UC1) {
        placeProbe(irProbe, working.ir);
        const int value = working.ir.at<uint16_t>(irProbe.y, irProbe.x);
        IrTable::instance().apply(working.ir, display.ir);
        const cv::Scalar colour = value > kIrMarkerThreshold ? cv::Scalar(0) : cv::Scalar(255);
        cv::circle(display.ir, cv::Point(irProbe.x, irProbe.y), 4, colour, cv::FILLED);
        drawProbeText(display.ir, std::to_string(value), irTextOrigin(irProbe), colour);
    }

    if (sw.rgbImage && !working.rgb.empty()) working.rgb.copyTo(display.rgb);
    if ((sw.mapperDepthToRgb || sw.pointCloud) && !working.mappedRgb.empty())
        working.mappedRgb.copyTo(display.mappedRgb);
    if (sw.mapperRgbToDepth && !working.mappedDepth.empty() && working.mappedDepth.type() == CV_16UC1)
        depthTable_.apply(working.mappedDepth, mappedDepthLevel_, display.mappedDepth);
    if (sw.mapperRgbToIr && !working.mappedIr.empty() && working.mappedIr.type() == CV_16UC1)
        IrTable::instance().apply(working.mappedIr, display.mappedIr);
}

CycleEnd cycleEnd(int runState) {
    // Any other run state, such as the 2 the pane uses to pause, gets no sleep and no signals.
    CycleEnd end;
    if (runState == 0) {
        end.sleepMs = 5;
        end.count = 1;
        end.emits[0] = CycleSignal::Refresh;
    } else if (runState == 1) {
        end.sleepMs = 30;
        end.count = 3;
        // State 1 is the pane's point-cloud mode: it also emits the cloud update and waits 30 ms
        // instead of 5.
        end.emits = {CycleSignal::PointCloudUpdate, CycleSignal::Refresh, CycleSignal::RefreshImage};
    }
    return end;
}
