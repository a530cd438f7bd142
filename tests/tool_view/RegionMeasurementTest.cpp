// The pane's measurement: capacity, point validity, the square inside the image, the miss rule, mean,
// deviation and variation.
#include <gtest/gtest.h>

#include "QtPrint.h"
#include "RegionMeasurement.h"

namespace {

// Expected capacities here all fit window × window × period + 1, with a window or period below one
// counted as one and the result capped at kMaxMeasureCapacity. For example, 10 and 50 give 5001, 0
// and 50 give 1 × 1 × 50 + 1 = 51, and −3 and −3 give 2.
struct CapacityCase {
    int window, period;
    int capacity;
};
class Capacity : public ::testing::TestWithParam<CapacityCase> {};
// 5000 × 5000 × 1 + 1 fits easily in 64 bits yet still comes out at the cap, so both the plain
// large case and the int-overflowing case must clamp.
TEST_P(Capacity, SixtyFourBitsAndClamped) {
    EXPECT_EQ(measureCapacity(GetParam().window, GetParam().period), GetParam().capacity);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Capacity,
    ::testing::Values(CapacityCase{10, 50, 5001}, CapacityCase{3, 2, 19},
                      CapacityCase{999999, 99999999, static_cast<int>(kMaxMeasureCapacity)},  // overflows int
                      CapacityCase{5000, 1, static_cast<int>(kMaxMeasureCapacity)},
                      CapacityCase{10, 0, 101},  // a zero period counts as one
                      CapacityCase{0, 50, 51}, CapacityCase{-3, -3, 2}));

struct PointCase {
    int x, y;
    bool valid;
};
class PointValidity : public ::testing::TestWithParam<PointCase> {};
// With 10 as the third argument on a 640 × 480 image, a valid point keeps more than 5 pixels from
// each edge. So x runs from 6 to 634, y must stay below 475, and x = 5 and x = 635 both fail.
TEST_P(PointValidity, InLabelPixels) {
    EXPECT_EQ(measurePointValid(GetParam().x, GetParam().y, 10, 640, 480), GetParam().valid);
}
INSTANTIATE_TEST_SUITE_P(Cases, PointValidity,
                         ::testing::Values(PointCase{5, 100, false}, PointCase{6, 100, true},
                                           PointCase{100, 5, false}, PointCase{634, 100, true},
                                           PointCase{635, 100, false}, PointCase{100, 475, false}));

struct SquareCase {
    int x, y, window;
    bool inside;
};
class Square : public ::testing::TestWithParam<SquareCase> {};
// The square's left edge is x − window / 2, and the whole square must lie in 640 × 480. x = 5
// gives 0 and is kept, while x = 4 gives −1. x = 635 ends at 640 and is kept, while 636 ends at
// 641. A zero window is refused, and x = 5 passes here though PointValidity rejects it.
TEST_P(Square, PartlyOutsideIsRefused) {
    const auto r = measureSquare(GetParam().x, GetParam().y, GetParam().window, {640, 480});
    EXPECT_EQ(r.has_value(), GetParam().inside);
    if (r) {
        EXPECT_EQ(r->x, GetParam().x - GetParam().window / 2);
        EXPECT_EQ(r->width, GetParam().window);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, Square,
                         ::testing::Values(SquareCase{320, 240, 10, true}, SquareCase{5, 240, 10, true},
                                           SquareCase{4, 240, 10, false}, SquareCase{635, 240, 10, true},
                                           SquareCase{636, 240, 10, false}, SquareCase{320, 476, 10, false},
                                           SquareCase{320, 240, 0, false}, SquareCase{900, 900, 4, false}));

// Builds a uniform 16-bit square of side × side pixels, each holding value; side 2 matches a
// window of 2.
cv::Mat square(uint16_t value, int side = 2) {
    return cv::Mat(side, side, CV_16UC1, cv::Scalar(value));
}

struct PeriodCase {
    const char* name;
    int period;
    int good, misses;  // good refreshes first, then misses
    MeasureReport report;
};
class Period : public ::testing::TestWithParam<PeriodCase> {};
// Every refresh but the last of the period must return nothing, and exactly one report comes out.
// Good squares hold 900, 1100, 1100, 900: mean 1000, population deviation 100, variation 100 /
// 1000 = 10 percent. Misses are all-zero squares.
TEST_P(Period, ReportAtTheEndOfThePeriod) {
    const PeriodCase& c = GetParam();
    RegionMeasurement m(2, c.period);
    std::optional<MeasureReport> last;
    int reports = 0;
    for (int i = 0; i < c.good + c.misses; ++i) {
        cv::Mat s = square(0);
        if (i < c.good) {  // mean 1000, deviation 100 in every good square
            s.at<uint16_t>(0, 0) = s.at<uint16_t>(1, 1) = 900;
            s.at<uint16_t>(0, 1) = s.at<uint16_t>(1, 0) = 1100;
        }
        last = m.addRefresh(s, 3000);
        if (last) ++reports;
        if (i + 1 < c.good + c.misses) {
            EXPECT_FALSE(last) << c.name << " refresh " << i;
        }
    }
    ASSERT_TRUE(last) << c.name;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(last->mean, c.report.mean) << c.name;
    EXPECT_EQ(last->deviation, c.report.deviation) << c.name;
    EXPECT_EQ(last->variation, c.report.variation) << c.name;
}
// Ten misses in fifty refreshes zero the whole report, while nine leave the good values, so the
// miss limit sits between them; a period with no valid value at all also reports zeros.
INSTANTIATE_TEST_SUITE_P(Cases, Period,
                         ::testing::Values(PeriodCase{"tenMisses", 50, 40, 10, {"0", "0", "0"}},
                                           PeriodCase{"nineMisses", 50, 41, 9, {"1000", "100", "10"}},
                                           PeriodCase{"allGood", 4, 4, 0, {"1000", "100", "10"}},
                                           // a period shorter than the miss limit with nothing valid
                                           PeriodCase{"shortPeriodAllMisses", 5, 0, 5, {"0", "0", "0"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// 3001 lies above the maximum 3000 and 0 counts as no value, so all twelve refreshes are misses
// and the report is zero.
TEST(RegionMeasurement, ValuesAboveTheMaximumOrZeroAreMisses) {
    RegionMeasurement m(2, 12);
    std::optional<MeasureReport> r;
    for (int i = 0; i < 12; ++i)
        r = m.addRefresh(i < 6 ? square(3001) : square(0), 3000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mean, "0");
}

// Only 1000 and 3000 count, and the zero at (1, 1) is dropped too. That gives mean 2000,
// population deviation sqrt((1000² + 1000²) / 2) = 1000 and variation 1000 / 2000 = 50 percent; a
// sample deviation would give 1414 instead.
TEST(RegionMeasurement, MixedSquareKeepsOnlyValidValues) {
    RegionMeasurement m(2, 1);
    cv::Mat s = square(0);
    s.at<uint16_t>(0, 0) = 1000;
    s.at<uint16_t>(0, 1) = 3000;  // at the maximum: counts
    s.at<uint16_t>(1, 0) = 3001;  // above: does not
    const auto r = m.addRefresh(s, 3000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mean, "2000");
    EXPECT_EQ(r->deviation, "1000");
    EXPECT_EQ(r->variation, "50");
}

// Capacity follows the new window and period (3 × 3 × 2 + 1 = 19). The report arrives on the
// second refresh after configure, so the three earlier refreshes no longer count toward the
// period.
TEST(RegionMeasurement, ReconfigureStartsAfresh) {
    RegionMeasurement m(10, 50);
    EXPECT_EQ(m.capacity(), 5001);
    for (int i = 0; i < 3; ++i)
        m.addRefresh(square(0), 3000);
    m.configure(3, 2);
    EXPECT_EQ(m.capacity(), 19);
    EXPECT_FALSE(m.addRefresh(square(1000, 3), 3000));
    const auto r = m.addRefresh(square(1000, 3), 3000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mean, "1000");
}

}  // namespace
