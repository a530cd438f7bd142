#include "PointCloudBuilder.h"

#include <cmath>

namespace {

constexpr float kColourScale = 1.0f / 255.0f;

float vertexCoord(float v) {
    return static_cast<float>(static_cast<double>(v) * 0.01);
}

}  // namespace

CloudIntrinsics cloudIntrinsics(const MxCameraParameters& p, bool readOk) {
    CloudIntrinsics k;
    if (!readOk) return k;
    const bool finite =
        std::isfinite(p.fx) && std::isfinite(p.fy) && std::isfinite(p.cx) && std::isfinite(p.cy);
    if (!finite) return k;
    k.invFx = p.fx == 0.0 ? 1.0f : static_cast<float>(1.0 / p.fx);
    k.invFy = p.fy == 0.0 ? 1.0f : static_cast<float>(1.0 / p.fy);
    k.cx = static_cast<float>(p.cx);
    k.cy = static_cast<float>(p.cy);
    return k;
}

int sampleStepOf(int configured) {
    return configured < 1 ? kDefaultSampleStep : configured;
}

CloudColouring cloudColouring(const CloudSwitches& sw) {
    if (!sw.rgbColour) return CloudColouring::FalseColour;
    return sw.dataMode == 2 ? CloudColouring::Ir : CloudColouring::Rgb;
}

float cloudReferenceDepth(const CloudSwitches& sw) {
    // A negative range index would make the divisor zero or negative; such an index counts as 0.
    const int index = sw.depthRangeIndex < 0 ? 0 : sw.depthRangeIndex;
    return static_cast<float>(sw.maxColorValue / ((index + 1) * 2));
}

bool PointCloudBuilder::build(const cv::Mat& depth, const cv::Mat& ir, const cv::Mat& rgb,
                              const CloudSwitches& sw, const CloudIntrinsics& k, int step,
                              std::vector<CloudPoint>& out) {
    out.clear();
    if (depth.empty() || depth.type() != CV_16UC1) return false;
    step = sampleStepOf(step);
    const CloudColouring colouring = cloudColouring(sw);
    if (colouring == CloudColouring::Rgb &&
        (rgb.empty() || rgb.size() != depth.size() || rgb.type() != CV_8UC3))
        return false;
    if (colouring == CloudColouring::Ir && (ir.empty() || ir.size() != depth.size() || ir.type() != CV_16UC1))
        return false;
    if (colouring == CloudColouring::FalseColour) {
        const LevelScale s = cloudLevelScale(sw.slopeMin, sw.slopeMax);
        if (!levelBuilt_ || s.scale != levelScale_.scale || s.offset != levelScale_.offset) {
            buildLevelTable(s, level_);
            levelScale_ = s;
            levelBuilt_ = true;
        }
    }
    const auto& rainbow = rainbowBgr();
    const IrTable& irTable = IrTable::instance();
    const float zRef = cloudReferenceDepth(sw);

    for (int row = 0; row < depth.rows; row += step) {
        const auto* d = depth.ptr<uint16_t>(row);
        for (int col = 0; col < depth.cols; col += step) {
            const int value = d[col];
            if (value == 0 || !(sw.slopeMin < value && value < sw.slopeMax)) continue;
            CloudPoint p;
            switch (colouring) {
                case CloudColouring::Rgb: {
                    const auto& c = rgb.ptr<cv::Vec3b>(row)[col];
                    p.r = c[0] * kColourScale;
                    p.g = c[1] * kColourScale;
                    p.b = c[2] * kColourScale;
                    break;
                }
                case CloudColouring::Ir: {
                    const float grey = irTable[ir.ptr<uint16_t>(row)[col]] * kColourScale;
                    p.r = p.g = p.b = grey;
                    break;
                }
                case CloudColouring::FalseColour: {
                    const cv::Vec3b& c = rainbow[level_[static_cast<size_t>(value)]];
                    p.r = c[2] * kColourScale;
                    p.g = c[1] * kColourScale;
                    p.b = c[0] * kColourScale;
                    break;
                }
            }
            const float fd = static_cast<float>(value);
            p.x = vertexCoord((static_cast<float>(col) - k.cx) * fd * k.invFx);
            p.y = vertexCoord((k.cy - static_cast<float>(row)) * fd * k.invFy);
            p.z = vertexCoord(zRef - fd);
            out.push_back(p);
        }
    }
    return true;
}
