// Wide-dynamic-range fusion of data mode 11: which depth ranges are near, mid and far, the
// transfer zones where two ranges overlap, and the per-sample rules that merge the latest frame of
// each range into one depth frame.
//
// A WdrFusion is immutable once built. The caller's thread builds the next one aside and the
// decoder swaps the pointer, so a frame is always fused with one consistent set of ranges, zones
// and tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "morvex_api.h"

class WdrFusion {
public:
    static constexpr uint32_t kValues = 65536;
    static constexpr uint32_t kMaxRange = 8;
    using ClassTable = std::array<uint8_t, kValues>;

    // Effective limits (millimetres) of one depth range.
    struct Limits {
        int32_t max = 0;
        int32_t min = 0;
    };
    using LimitsOf = std::function<Limits(uint32_t range)>;

    // The set-up before the first record: two ranges, 0 and 2, no limits and no zones yet.
    WdrFusion();

    // Sorts the record's ranges (the first two, or all three when totalRange is 3), writes them back
    // into the record and builds the set-up from it. A transfer zone of 20 mm or less keeps the
    // previous set-up's thresholds. A range above 8 is refused: null, record untouched.
    static std::shared_ptr<const WdrFusion> build(const WdrFusion& previous, MxWDROutputMode& record,
                                                  const LimitsOf& limitsOf);
    // Whether every range the record uses is a valid depth range (0-8).
    static bool rangesValid(const MxWDROutputMode& record);

    // Writes the fused image of n samples over out from the near, mid and far samples. Returns the
    // number of samples whose classes formed a combination the rules do not know (fused as 0,
    // logged once per call). A totalRange other than 2 or 3 leaves out unchanged.
    uint32_t fuse(const uint16_t* nearSamples, const uint16_t* midSamples, const uint16_t* farSamples,
                  uint16_t* out, uint32_t n) const;

    // The two-range rule for one sample.
    uint16_t fuseTwo(uint16_t n, uint16_t m) const;
    // The three-range rule for the class codes a (near), b (mid), c (far) of one sample.
    static uint16_t fuseThree(uint8_t a, uint8_t b, uint8_t c, uint16_t n, uint16_t m, uint16_t f,
                              bool* unknown);
    // The three-range rule over explicit class tables (the set-up's own tables unless a caller
    // hands others).
    static uint32_t fuseThreeRanges(const ClassTable& nearTable, const ClassTable& midTable,
                                    const ClassTable& farTable, const uint16_t* nearSamples,
                                    const uint16_t* midSamples, const uint16_t* farSamples, uint16_t* out,
                                    uint32_t n);

    const MxWDROutputMode& record() const { return record_; }
    int32_t totalRange() const { return record_.totalRange; }
    int32_t nearRange() const { return nearRange_; }
    int32_t midRange() const { return midRange_; }
    int32_t farRange() const { return farRange_; }
    Limits nearLimits() const { return near_; }
    Limits midLimits() const { return mid_; }
    Limits farLimits() const { return far_; }
    int32_t nearMidLow() const { return nearMidLow_; }
    int32_t nearMidHigh() const { return nearMidHigh_; }
    int32_t midFarLow() const { return midFarLow_; }
    int32_t midFarHigh() const { return midFarHigh_; }
    const ClassTable& nearTable() const { return *nearTable_; }
    const ClassTable& midTable() const { return *midTable_; }
    const ClassTable& farTable() const { return *farTable_; }

private:
    void fillClassTables();

    MxWDROutputMode record_{};
    int32_t nearRange_ = 0;
    int32_t midRange_ = 2;
    int32_t farRange_ = 0;
    Limits near_, mid_, far_;
    int32_t nearMidLow_ = 0, nearMidHigh_ = 0;
    int32_t midFarLow_ = 0, midFarHigh_ = 0;
    // Three-range class tables; shared with the previous set-up while only two ranges are used.
    std::shared_ptr<const ClassTable> nearTable_, midTable_, farTable_;
};
