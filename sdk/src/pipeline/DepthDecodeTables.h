// The measuring-range records, range offsets and the nine depth decode tables built from them.
// Written from the caller's thread while the decoder reads: a decoder holds its own reference
// to a table, so a rebuild never frees one in use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "DepthTable.h"
#include "PipelineConfig.h"

class DepthDecodeTables {
public:
    static constexpr uint32_t kRanges = 9;
    using Table = DepthTable;

    // Code i maps to trunc(i * depthMax/4096 + 0.5 + offset); codes within 0.4 % of depthMax read
    // 65535. A negative distance reads 0.
    static Table build(uint16_t depthMax, int16_t offset) { return DepthTable::build(depthMax, offset); }

    // Copies the group's record and rebuilds the tables of its three ranges. Other groups: no-op.
    void setParameter(int group, const MxMeasuringRange& record);
    void setRangeOffset(int group, const RangeOffsetBytes& record);

    // Null while the range has no table or is not 0-8 (logged).
    std::shared_ptr<const Table> table(uint32_t range) const;

    uint16_t maxDepth(uint32_t range) const;
    uint16_t effectiveMaxDepth(uint32_t range) const;
    uint16_t effectiveMinDepth(uint32_t range) const;
    int16_t rangeOffset(uint32_t range) const;

private:
    void rebuildLocked(uint32_t range);
    int16_t offsetLocked(uint32_t range) const;

    mutable std::mutex mutex_;
    MxMeasuringRange records_[3] = {};
    RangeOffsetBytes offsets_[3] = {};
    std::shared_ptr<const Table> tables_[kRanges];
};
