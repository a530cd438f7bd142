/*
 * Turns a 16-bit depth frame into coloured points for the GL view. build samples every step-th
 * pixel in both directions, back-projects it through the inverse focal lengths and centre from
 * cloudIntrinsics, and keeps it only when its depth is nonzero and strictly between slopeMin and
 * slopeMax. Colour comes from the RGB frame, from the IR frame through IrTable, or from the
 * rainbow map through a level table. The builder keeps that table until the slope window changes,
 * and reuses columnTerm_ between calls.
 */
#include "PointCloudBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float kColourScale = 1.0f / 255.0f;

float vertexCoord(float v) {
    // Depth units times 0.01, computed in double; e.g. 1500 becomes 15.
    return static_cast<float>(static_cast<double>(v) * 0.01);
}

// A byte as a GL colour component.
const std::array<float, 256>& byteColour() {
    // Built once on first use; entry v is v / 255, so 255 gives 1.0.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[static_cast<size_t>(v)] = v * kColourScale;
        return t;
    }();
    return table;
}

struct RgbColour {
    float r, g, b;
};

// The rainbow map's levels as GL colours.
const std::array<RgbColour, 256>& rainbowColour() {
    static const std::array<RgbColour, 256> table = [] {
        std::array<RgbColour, 256> t{};
        for (size_t v = 0; v < 256; ++v) {
            const cv::Vec3b& c = rainbowBgr()[v];
            // rainbowBgr holds BGR, so channels 2, 1 and 0 become r, g and b.
            t[v] = {c[2] * kColourScale, c[1] * kColourScale, c[0] * kColourScale};
        }
        return t;
    }();
    return table;
}

// The sampled pixels of one depth frame, row by row, with the terms that do not change along a row or
// down a column computed once.
struct CloudRows {
    const cv::Mat& depth;
    int step;
    int columns;
    const float* columnTerm;
    CloudIntrinsics k;
    int slopeMin, slopeMax;
    float zRef;

    // Writes the points of the window from at on, coloured by colourOf(row, column, depth, point);
    // returns the new end.
    template <typename ColourOf>
    CloudPoint* write(CloudPoint* at, ColourOf colourOf) const {
        const float invFx = k.invFx, invFy = k.invFy, ref = zRef;
        const int lo = slopeMin, hi = slopeMax, n = columns, stride = step;
        const float* const terms = columnTerm;
        // Visits rows 0, step, 2 * step and so on; rowTerm is cy - row, so y grows upward while
        // image rows go down.
        for (int row = 0; row < depth.rows; row += stride) {
            const uint16_t* const d = depth.ptr<uint16_t>(row);
            const float rowTerm = k.cy - static_cast<float>(row);
            at = writeRow(d, row, rowTerm, terms, n, stride, invFx, invFy, ref, lo, hi, at, colourOf);
        }
        return at;
    }

    template <typename ColourOf>
    static CloudPoint* writeRow(const uint16_t* __restrict d, int row, float rowTerm, const float* __restrict terms,
                                int n, int stride, float invFx, float invFy, float ref, int lo, int hi,
                                CloudPoint* __restrict at, ColourOf colourOf) {
        for (int j = 0, col = 0; j < n; ++j, col += stride) {
            const int value = d[col];
            const float fd = static_cast<float>(value);
            // e.g. column 420, cx 320, depth 1000 and fx 500 give x = 100 * 1000 / 500 * 0.01 =
            // 2.0; z is the reference depth minus the depth, so nearer pixels get a larger z.
            const float x = vertexCoord(terms[j] * fd * invFx);
            const float y = vertexCoord(rowTerm * fd * invFy);
            const float z = vertexCoord(ref - fd);
            const RgbColour c = colourOf(row, col, value);
            at->x = x;
            at->y = y;
            at->z = z;
            at->r = c.r;
            at->g = c.g;
            at->b = c.b;
            // The point is always written, but the end moves by one only inside the window, so the
            // next pixel overwrites a rejected point. out holds one point per sampled pixel, so
            // the writes stay inside it.
            at += value != 0 && lo < value && value < hi;
        }
        return at;
    }
};

}  // namespace

CloudIntrinsics cloudIntrinsics(const MxCameraParameters& p, bool readOk) {
    CloudIntrinsics k;
    // A failed read or a non-finite parameter leaves the default CloudIntrinsics; a zero focal
    // length gets an inverse of 1.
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
    // e.g. 0 or -3 becomes kDefaultSampleStep.
    return configured < 1 ? kDefaultSampleStep : configured;
}

int sampleStepFor(int configured, const cv::Size& image) {
    // The 1 keeps the bound at least 1 for an empty image; e.g. 1000 on a 640x480 image becomes
    // 640, which leaves one column and one row.
    const int largest = std::max({image.width, image.height, 1});
    return std::min(sampleStepOf(configured), largest);
}

CloudColouring cloudColouring(const CloudSwitches& sw) {
    if (!sw.rgbColour) return CloudColouring::FalseColour;
    // Without RGB colouring the rainbow is used in every mode; data mode 2 colours by IR.
    return sw.dataMode == 2 ? CloudColouring::Ir : CloudColouring::Rgb;
}

float cloudReferenceDepth(const CloudSwitches& sw) {
    // A negative range index would make the divisor zero or negative; such an index counts as 0.
    const int index = sw.depthRangeIndex < 0 ? 0 : sw.depthRangeIndex;
    // e.g. index 0 divides maxColorValue by 2 and index 1 divides it by 4.
    return static_cast<float>(sw.maxColorValue / ((index + 1) * 2));
}

bool PointCloudBuilder::build(const cv::Mat& depth, const cv::Mat& ir, const cv::Mat& rgb,
                              const CloudSwitches& sw, const CloudIntrinsics& k, int step,
                              std::vector<CloudPoint>& out) {
    // Cleared first, so every false return leaves out empty.
    out.clear();
    if (depth.empty() || depth.type() != CV_16UC1) return false;
    step = sampleStepFor(step, depth.size());
    const CloudColouring colouring = cloudColouring(sw);
    if (colouring == CloudColouring::Rgb &&
        (rgb.empty() || rgb.size() != depth.size() || rgb.type() != CV_8UC3))
        return false;
    if (colouring == CloudColouring::Ir && (ir.empty() || ir.size() != depth.size() || ir.type() != CV_16UC1))
        return false;
    if (colouring == CloudColouring::FalseColour) {
        const LevelScale s = cloudLevelScale(sw.slopeMin, sw.slopeMax);
        // Rebuilt only on the first false-colour build or when the slope window's scale or offset
        // changes.
        if (!levelBuilt_ || s.scale != levelScale_.scale || s.offset != levelScale_.offset) {
            buildLevelTable(s, level_);
            levelScale_ = s;
            levelBuilt_ = true;
        }
    }

    // Ceiling division: 640 columns at step 3 give 214 samples, columns 0 to 639.
    const int columns = (depth.cols + step - 1) / step;
    const int rows = (depth.rows + step - 1) / step;
    columnTerm_.resize(static_cast<size_t>(columns));
    for (int j = 0; j < columns; ++j)
        columnTerm_[static_cast<size_t>(j)] = static_cast<float>(j * step) - k.cx;
    // Every visited pixel is written at the end of the points kept so far; only those in the window
    // advance the end. The points cost no initialisation (see CloudPoint).
    out.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    const CloudRows cloud{depth, step, columns, columnTerm_.data(), k, sw.slopeMin, sw.slopeMax,
                          cloudReferenceDepth(sw)};
    CloudPoint* end = out.data();
    const float* scale = byteColour().data();
    switch (colouring) {
        case CloudColouring::Rgb:
            end = cloud.write(end, [&rgb, scale](int row, int col, int) {
                const uint8_t* c = rgb.ptr<uint8_t>(row) + 3 * col;
                // The three bytes are taken in their stored order as r, g and b.
                return RgbColour{scale[c[0]], scale[c[1]], scale[c[2]]};
            });
            break;
        case CloudColouring::Ir: {
            const IrTable& irTable = IrTable::instance();
            end = cloud.write(end, [&ir, &irTable, scale](int row, int col, int) {
                // irTable maps the 16-bit IR value to a byte, and byteColour turns that byte into
                // a grey level.
                const float grey = scale[irTable[ir.ptr<uint16_t>(row)[col]]];
                return RgbColour{grey, grey, grey};
            });
            break;
        }
        case CloudColouring::FalseColour: {
            const uint8_t* level = level_.data();
            const RgbColour* rainbow = rainbowColour().data();
            // The raw depth value indexes level_, and that entry picks the rainbow colour.
            end = cloud.write(end, [level, rainbow](int, int, int value) { return rainbow[level[value]]; });
            break;
        }
    }
    // Trims out to the kept points; shrinking a vector does not free its storage.
    out.resize(static_cast<size_t>(end - out.data()));
    return true;
}
