#include "FalseColour.h"

#include <opencv2/imgproc.hpp>

namespace {

cv::Mat valueRamp() {
    cv::Mat ramp(1, 65536, CV_16UC1);
    auto* p = ramp.ptr<uint16_t>();
    for (int v = 0; v < 65536; ++v)
        p[v] = static_cast<uint16_t>(v);
    return ramp;
}

}  // namespace

LevelScale depthLevelScale(int slopeMin, int slopeMax) {
    if (slopeMax > slopeMin) {
        const double k = 255.0 / (static_cast<double>(slopeMax) - slopeMin);
        return {k, -slopeMin * k};
    }
    // A bound of zero or below would divide by zero: everything maps to 0.
    if (slopeMax <= 0) return {0.0, 0.0};
    return {255.0 / slopeMax, 0.0};
}

LevelScale cloudLevelScale(int slopeMin, int slopeMax) {
    const double lo = slopeMin;
    const double hi = slopeMax;
    const double range = lo >= hi ? 1.0 : hi - lo;
    return {255.0 / range, -lo * 255.0 / range};
}

uint8_t levelOf(uint16_t value, LevelScale s) {
    cv::Mat one(1, 1, CV_16UC1, cv::Scalar(value));
    cv::Mat out;
    one.convertTo(out, CV_8U, s.scale, s.offset);
    return out.at<uint8_t>(0, 0);
}

void buildLevelTable(LevelScale s, std::vector<uint8_t>& table) {
    cv::Mat out;
    valueRamp().convertTo(out, CV_8U, s.scale, s.offset);
    table.assign(out.ptr<uint8_t>(), out.ptr<uint8_t>() + 65536);
}

uint8_t irLevel(uint16_t value) {
    return IrTable::instance()[value];
}

void blackenBackground(cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3) return;
    for (int r = 0; r < bgr.rows; ++r) {
        auto* p = bgr.ptr<cv::Vec3b>(r);
        for (int c = 0; c < bgr.cols; ++c) {
            const cv::Vec3b v = p[c];
            if ((v[0] == 0 && v[1] == 0 && v[2] == 255) || (v[0] == 255 && v[1] == 0 && v[2] == 170))
                p[c] = cv::Vec3b(0, 0, 0);
        }
    }
}

const std::array<cv::Vec3b, 256>& rainbowBgr() {
    static const std::array<cv::Vec3b, 256> lut = [] {
        cv::Mat ramp(1, 256, CV_8UC1);
        for (int v = 0; v < 256; ++v)
            ramp.at<uint8_t>(0, v) = static_cast<uint8_t>(v);
        cv::Mat bgr;
        cv::applyColorMap(ramp, bgr, cv::COLORMAP_RAINBOW);
        std::array<cv::Vec3b, 256> out{};
        for (int v = 0; v < 256; ++v)
            out[static_cast<size_t>(v)] = bgr.at<cv::Vec3b>(0, v);
        return out;
    }();
    return lut;
}

const IrTable& IrTable::instance() {
    static const IrTable table;
    return table;
}

IrTable::IrTable() : table_(65536) {
    cv::Mat out;
    valueRamp().convertTo(out, CV_8U, kIrScale);
    std::copy(out.ptr<uint8_t>(), out.ptr<uint8_t>() + 65536, table_.begin());
}

void IrTable::apply(const cv::Mat& ir16, cv::Mat& out) const {
    CV_Assert(ir16.type() == CV_16UC1);
    out.create(ir16.rows, ir16.cols, CV_8UC1);
    const uint8_t* t = table_.data();
    for (int r = 0; r < ir16.rows; ++r) {
        const auto* s = ir16.ptr<uint16_t>(r);
        auto* d = out.ptr<uint8_t>(r);
        for (int c = 0; c < ir16.cols; ++c)
            d[c] = t[s[c]];
    }
}

void DepthColourTable::configure(int slopeMin, int slopeMax, bool blackBackground) {
    if (built_ && slopeMin == min_ && slopeMax == max_ && blackBackground == black_) return;
    const LevelScale s = depthLevelScale(slopeMin, slopeMax);
    cv::Mat level;
    valueRamp().convertTo(level, CV_8U, s.scale, s.offset);
    cv::Mat bgr;
    cv::applyColorMap(level, bgr, cv::COLORMAP_RAINBOW);
    if (blackBackground) blackenBackground(bgr);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    table_.assign(rgb.ptr<uint8_t>(), rgb.ptr<uint8_t>() + 3 * 65536);
    min_ = slopeMin;
    max_ = slopeMax;
    black_ = blackBackground;
    built_ = true;
}

void DepthColourTable::apply(const cv::Mat& depth16, cv::Mat& out) const {
    CV_Assert(built_ && depth16.type() == CV_16UC1);
    out.create(depth16.rows, depth16.cols, CV_8UC3);
    const uint8_t* t = table_.data();
    for (int r = 0; r < depth16.rows; ++r) {
        const auto* s = depth16.ptr<uint16_t>(r);
        auto* d = out.ptr<uint8_t>(r);
        for (int c = 0; c < depth16.cols; ++c) {
            const uint8_t* e = t + 3u * s[c];
            d[3 * c] = e[0];
            d[3 * c + 1] = e[1];
            d[3 * c + 2] = e[2];
        }
    }
}
