/*
 * Keeps three groups of measuring-range records and offset bytes, group r/3 and slot r%3 serving
 * range r, and builds each range's table from both. Offsets reach the tables only when
 * setParameter() next rebuilds that group, so for an offset to apply, setRangeOffset() must
 * precede that group's setParameter(). Every access to the arrays happens under mutex_; the Locked
 * helpers expect it held.
 */
#include "DepthDecodeTables.h"

#include "device/LogCustom.h"

void DepthDecodeTables::setParameter(int group, const MxMeasuringRange& record) {
    if (group < 0 || group > 2) return;
    std::lock_guard<std::mutex> lock(mutex_);
    records_[group] = record;
    // Group 1 rebuilds ranges 3, 4 and 5.
    for (uint32_t k = 0; k < 3; ++k)
        rebuildLocked(static_cast<uint32_t>(group) * 3 + k);
}

void DepthDecodeTables::setRangeOffset(int group, const RangeOffsetBytes& record) {
    if (group < 0 || group > 2) return;
    std::lock_guard<std::mutex> lock(mutex_);
    offsets_[group] = record;
}

void DepthDecodeTables::rebuildLocked(uint32_t range) {
    const uint16_t depthMax = records_[range / 3].maxDepth[range % 3];
    // A zero maximum keeps whatever table the range had before, or none.
    if (depthMax == 0) {
        MX_LOG("depthMax:%d is invalid.\n", depthMax);
        return;
    }
    tables_[range] = std::make_shared<const Table>(build(depthMax, offsetLocked(range)));
}

int16_t DepthDecodeTables::offsetLocked(uint32_t range) const {
    // Per group: u8 mode, then one triple of u16 per range; the third value is the offset.
    const uint8_t* p = offsets_[range / 3].data() + 1 + (range % 3) * 6 + 4;
    // Range 4 (group 1, slot 1) reads bytes 11 and 12, low byte first, as a signed value: 0xFFFF
    // gives -1.
    return static_cast<int16_t>(uint16_t{p[0]} | uint16_t{p[1]} << 8);
}

std::shared_ptr<const DepthDecodeTables::Table> DepthDecodeTables::table(uint32_t range) const {
    if (range >= kRanges) {
        MX_LOG("range:%d is invalid.\n", range);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return tables_[range];
}

// 0 comes back both for an index past 8 and for a group whose record was never set.
uint16_t DepthDecodeTables::maxDepth(uint32_t range) const {
    if (range >= kRanges) {
        MX_LOG("depthRange:%d is invalid.\n", range);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const MxMeasuringRange& r = records_[range / 3];
    return r.maxDepth[range % 3];
}

uint16_t DepthDecodeTables::effectiveMaxDepth(uint32_t range) const {
    if (range >= kRanges) {
        MX_LOG("depthRange:%d is invalid.\n", range);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const MxMeasuringRange& r = records_[range / 3];
    return r.effectiveMaxDepth[range % 3];
}

uint16_t DepthDecodeTables::effectiveMinDepth(uint32_t range) const {
    if (range >= kRanges) {
        MX_LOG("depthRange:%d is invalid.\n", range);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const MxMeasuringRange& r = records_[range / 3];
    return r.effectiveMinDepth[range % 3];
}

int16_t DepthDecodeTables::rangeOffset(uint32_t range) const {
    // Unlike the other accessors, an index past 8 returns 0 without a log line.
    if (range >= kRanges) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return offsetLocked(range);
}
