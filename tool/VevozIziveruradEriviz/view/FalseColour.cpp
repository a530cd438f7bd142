/*
 * Builds the pane's 8-bit mappings with cv::Mat::convertTo, so single values, 65536-entry tables
 * and whole images all round and saturate the same way. The IR table and the rainbow colour list
 * are built once on first use. DepthColourTable caches the rainbow colours of all 256 levels and
 * colours a depth image through its 8-bit level image.
 */
#include "FalseColour.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

namespace {

// Holds every 16-bit value once, so a single conversion of it yields the level of each possible
// value.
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
        // Worked: min 250 and max 1450 give k = 255 / 1200 = 0.2125 and offset -53.125, so 250
        // maps to 0 and 1450 to 255.
        const double k = 255.0 / (static_cast<double>(slopeMax) - slopeMin);
        return {k, -slopeMin * k};
    }
    // A bound of zero or below would divide by zero: everything maps to 0.
    if (slopeMax <= 0) return {0.0, 0.0};
    // Here max is positive but not above min, so 0..max is stretched onto 0..255 and min is
    // ignored.
    return {255.0 / slopeMax, 0.0};
}

LevelScale cloudLevelScale(int slopeMin, int slopeMax) {
    const double lo = slopeMin;
    const double hi = slopeMax;
    // An empty or inverted range uses 1: min 500 and max 400 give scale 255 and offset -127500, so
    // 500 maps to 0 and 501 already saturates to 255.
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
    // The conversion the table is built from, vectorised over the image.
    ir16.convertTo(out, CV_8U, kIrScale);
}

void DepthColourTable::configure(int slopeMin, int slopeMax, bool blackBackground) {
    // The first call always builds, because built_ starts false; later calls with the same bounds
    // and blackening keep the cached colours.
    if (built_ && slopeMin == min_ && slopeMax == max_ && blackBackground == black_) return;
    cv::Mat levels(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v)
        levels.at<uint8_t>(0, v) = static_cast<uint8_t>(v);
    cv::Mat bgr;
    cv::applyColorMap(levels, bgr, cv::COLORMAP_RAINBOW);
    // Blackening runs on the B, G, R map before the channel swap, because the end colours it
    // matches are given in that order.
    if (blackBackground) blackenBackground(bgr);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    for (int v = 0; v < 256; ++v) {
        const cv::Vec3b& c = rgb.at<cv::Vec3b>(0, v);
        std::copy(c.val, c.val + 3, &colours_[4u * static_cast<unsigned>(v)]);
        // Packs R into bits 0-7, G into bits 8-15 and B into bits 16-23; B is widened first so
        // that the shift happens in 64 bits.
        words_[std::size_t(v)] = c[0] | c[1] << 8 | uint64_t{c[2]} << 16;
    }
    scale_ = depthLevelScale(slopeMin, slopeMax);
    min_ = slopeMin;
    max_ = slopeMax;
    black_ = blackBackground;
    built_ = true;
}

void DepthColourTable::apply(const cv::Mat& depth16, cv::Mat& level, cv::Mat& out) const {
    CV_Assert(built_ && depth16.type() == CV_16UC1);
    depth16.convertTo(level, CV_8U, scale_.scale, scale_.offset);
    out.create(depth16.rows, depth16.cols, CV_8UC3);
    const auto& word = words_;
    const int cols = level.cols;
    for (int r = 0; r < level.rows; ++r) {
        const uint8_t* s = level.ptr<uint8_t>(r);
        uint8_t* d = out.ptr<uint8_t>(r);
        int c = 0;
        // Eight pixels, 24 bytes, three 64-bit words, each stored straight from its register.
        for (; c + 8 <= cols; c += 8, d += 24) {
            uint64_t levels;
            std::memcpy(&levels, s + c, 8);
            uint64_t p[8];
            for (int k = 0; k < 8; ++k)
                p[k] = word[(levels >> (8 * k)) & 0xFF];
            // Each p holds 24 bits of colour. w0 takes pixels 0 and 1 and the first two bytes of
            // pixel 2; w1 takes the last byte of pixel 2, pixels 3 and 4 and the first byte of
            // pixel 5; w2 takes the rest of pixel 5 and pixels 6 and 7.
            const uint64_t w0 = p[0] | p[1] << 24 | p[2] << 48;
            const uint64_t w1 = p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56;
            const uint64_t w2 = p[5] >> 8 | p[6] << 16 | p[7] << 40;
            std::memcpy(d, &w0, 8);
            std::memcpy(d + 8, &w1, 8);
            std::memcpy(d + 16, &w2, 8);
        }
        // When the width is not a multiple of eight, the remaining columns are copied one pixel at
        // a time from colours_.
        for (; c < cols; ++c, d += 3)
            std::memcpy(d, &colours_[4u * s[c]], 3);
    }
}
