// Depth statistics over a small square of the depth image, collected over a period of refreshes:
// the pane's measurement, without the pane.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>

#include "QCycleQueue.h"

// Largest ring the measurement allocates (32 MB of values); larger windows and periods are clamped.
constexpr int64_t kMaxMeasureCapacity = (int64_t{1} << 22) + 1;
// A period with this many refreshes without a valid value reports zeros.
constexpr int kMeasureMissLimit = 10;

// window * window * period + 1, computed in 64 bits, each factor at least 1, clamped.
int measureCapacity(int window, int period);

// Whether a point picked at (x, y) on a label leaves the whole square inside the label.
bool measurePointValid(int x, int y, int window, int labelWidth, int labelHeight);

// The square of side window centred on the point; nothing when it is not wholly inside the image.
std::optional<cv::Rect> measureSquare(int x, int y, int window, cv::Size image);

struct MeasureReport {
    QString mean;
    QString deviation;
    QString variation;  // deviation in percent of the mean
};

class RegionMeasurement {
public:
    explicit RegionMeasurement(int window = 10, int period = 50);

    // New window and period: a new ring, counters back to zero.
    void configure(int window, int period);
    int window() const { return window_; }
    int period() const { return period_; }
    int capacity() const { return queue_->capacity(); }

    // One refresh with the square's raw depth; values in (0, maxDepth] count. Returns the report when
    // this refresh ends the period.
    std::optional<MeasureReport> addRefresh(const cv::Mat& square16, int maxDepth);

private:
    std::unique_ptr<QCycleQueue> queue_;
    int window_ = 10;
    int period_ = 50;
    int frames_ = 0;
    int misses_ = 0;
};
