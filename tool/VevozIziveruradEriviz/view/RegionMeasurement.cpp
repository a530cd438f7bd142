/*
 * Collects the valid raw depth values of the measurement square into a ring sized for a whole
 * period. It counts refreshes, and separately counts those with no valid value. At the end of the
 * period it turns the ring into mean, deviation and variation text, then clears the ring and the
 * counters. The free functions size the ring and check that a picked point keeps the square inside
 * the label and the image.
 */
#include "RegionMeasurement.h"

#include <algorithm>

int measureCapacity(int window, int period) {
    const int64_t w = std::max(window, 1);
    const int64_t p = std::max(period, 1);
    // The panel allows windows to 999999 and periods to 99999999: the product needs 64 bits (each step
    // below stays far inside them) before the clamp.
    const int64_t values = std::min(w * w, kMaxMeasureCapacity);
    // Example: window 10 and period 50 give 100 values per refresh and 100 * 50 + 1 = 5001 slots.
    // Window 3000 is already clamped to 4194305 at the square, before the period multiplies it.
    const int64_t capacity = std::min(values * p + 1, kMaxMeasureCapacity);
    return static_cast<int>(capacity);
}

bool measurePointValid(int x, int y, int window, int labelWidth, int labelHeight) {
    const int half = window / 2;
    // The bounds are strict. With window 10 (half 5), x must lie between 6 and labelWidth - 6.
    return x - half > 0 && y - half > 0 && x + half < labelWidth && y + half < labelHeight;
}

std::optional<cv::Rect> measureSquare(int x, int y, int window, cv::Size image) {
    if (window < 1) return std::nullopt;
    // An even window reaches one pixel further left than right: window 10 at x = 20 covers columns
    // 15 to 24.
    const cv::Rect square(x - window / 2, y - window / 2, window, window);
    if (square.x < 0 || square.y < 0 || square.x + square.width > image.width ||
        square.y + square.height > image.height)
        return std::nullopt;
    return square;
}

RegionMeasurement::RegionMeasurement(int window, int period) {
    configure(window, period);
}

void RegionMeasurement::configure(int window, int period) {
    window_ = window;
    // The clamp to 1 means that with a period of 0 or less, every refresh ends a period.
    period_ = std::max(period, 1);
    queue_ = std::make_unique<QCycleQueue>(measureCapacity(window, period));
    frames_ = 0;
    misses_ = 0;
}

std::optional<MeasureReport> RegionMeasurement::addRefresh(const cv::Mat& square16, int maxDepth) {
    bool any = false;
    if (square16.type() == CV_16UC1) {
        for (int r = 0; r < square16.rows; ++r) {
            const auto* p = square16.ptr<uint16_t>(r);
            for (int c = 0; c < square16.cols; ++c) {
                // Zero (no reading) and values above maxDepth are left out. A square that is not
                // 16-bit one-channel counts as a refresh with no valid value.
                if (p[c] > 0 && p[c] <= maxDepth) {
                    queue_->push(p[c]);
                    any = true;
                }
            }
        }
    }
    if (!any) ++misses_;
    if (++frames_ < period_) return std::nullopt;

    MeasureReport report;
    // An empty ring (a period shorter than the miss limit with no valid value) reports zeros as well,
    // instead of 0/0.
    if (misses_ >= kMeasureMissLimit || queue_->count() == 0) {
        report = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    } else {
        const double mean = queue_->mean();
        const double deviation = queue_->takeStandardDeviation();
        // Example: mean 1000 and deviation 5 give a variation of 0.5 percent. A zero mean reports
        // 0 instead of dividing.
        const double variation = mean == 0.0 ? 0.0 : 100.0 * deviation / mean;
        report = {QStringLiteral("%1").arg(mean), QStringLiteral("%1").arg(deviation),
                  QStringLiteral("%1").arg(variation)};
    }
    frames_ = 0;
    misses_ = 0;
    queue_->clear();
    return report;
}
