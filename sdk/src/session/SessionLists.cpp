// The data modes and depth ranges the session accepts: the list type, the camera's lists read
// through its properties with defaults by device type, and the property read that answers the
// list properties from the session's own lists when the camera cannot.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseSession.h"
#include "device/LogCustom.h"

// --- ValidList ---

bool ValidList::contains(int value) const {
    // A negative count marks an absent list, which accepts every value. Otherwise count_ is the
    // last used index, so the loop checks count_+1 entries.
    if (count_ < 0) return true;
    for (int i = 0; i <= count_; ++i) {
        if (values_[i] == value) return true;
    }
    return false;
}

void ValidList::assign(const uint8_t* values, std::size_t n) {
    // Unused slots are filled with 0xFF and values beyond kCapacity are dropped. An empty input
    // leaves the list absent.
    values_.fill(0xFF);
    n = std::min(n, kCapacity);
    if (n == 0) {
        count_ = -1;
        return;
    }
    std::memcpy(values_.data(), values, n);
    count_ = static_cast<int>(n) - 1;
}

// Entries are split at commas and read with atoi, so a non-number becomes 0 and each value is cut
// to 8 bits: "1,2,300" stores 1, 2 and 44. An empty text leaves the list absent and returns no
// values.
std::vector<int> ValidList::parse(const std::string& text) {
    std::vector<int> out;
    if (text.empty()) {
        count_ = -1;
        return out;
    }
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') {
            if (parts.size() == kCapacity) break;  // more entries than the list holds
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    values_.fill(0xFF);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int v = std::atoi(parts[i].c_str());
        values_[i] = static_cast<uint8_t>(v);
        out.push_back(values_[i]);
    }
    count_ = static_cast<int>(parts.size()) - 1;
    return out;
}

bool BaseSession::isInValidRange(int value) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return validRanges_.contains(value);
}

bool BaseSession::isInValidDataMode(int value) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return validModes_.contains(value);
}

int BaseSession::readListProperty(uint32_t id, std::size_t recordBytes, ValidList& list) {
    std::vector<uint8_t> record(recordBytes, 0);
    // The request has a 1 at byte 0. The answer holds the count at byte 1 and the values from byte
    // 2 on.
    record[0] = 1;
    int32_t size = static_cast<int32_t>(recordBytes);
    // The read goes through the session's GetProperty. fillDefaultLists calls this only for absent
    // lists, so the session-list fallback there adds nothing.
    if (GetProperty(id, record.data(), &size) != 0) return -1;
    // The camera's count is bounded by the record it came in.
    const std::size_t count = std::min<std::size_t>(record[1], recordBytes - 2);
    // A zero count is treated as a failed read, so the caller falls back to its defaults.
    if (count == 0) return -1;
    std::lock_guard<std::mutex> lock(stateMutex_);
    list.assign(record.data() + 2, count);
    return 0;
}

void BaseSession::fillDefaultLists() {
    bool rangesPresent, modesPresent;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        rangesPresent = validRanges_.present();
        modesPresent = validModes_.present();
    }
    // The 11-byte record fits at most 9 ranges, and the 34-byte mode record at most 32 modes.
    if (!rangesPresent && readListProperty(kPropDepthRangeList, 11, validRanges_) != 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        switch (deviceType_) {
            case VEXA_K: {
                const uint8_t only[] = {0};
                validRanges_.assign(only, 1);
                break;
            }
            case VEXA_M:
            case VEXA_N: {
                uint8_t ranges[9];
                std::size_t n = 0;
                // Range r belongs to group r/3, slot r%3. It is listed when that slot's effective
                // minimum and maximum are both set and the maximum exceeds group 0's minimum in
                // the same slot. For example, r = 5 checks group 1, slot 2.
                for (int r = 0; r <= 8; ++r) {
                    const int g = r / 3, k = r % 3;
                    const MxMeasuringRange& grp = measuringRanges_[g];
                    const uint16_t minK = grp.effectiveMinDepth[k];
                    const uint16_t maxK = grp.effectiveMaxDepth[k];
                    const uint16_t base = measuringRanges_[0].effectiveMinDepth[k];
                    if (minK != 0 && maxK != 0 && maxK > base) ranges[n++] = static_cast<uint8_t>(r);
                }
                validRanges_.assign(ranges, n);
                break;
            }
            // These types get no default range list, so the list stays as it is.
            case VEXA_P:
            case VEXA_Plite:
                break;
            default:
                MX_LOG("devicetype:%d is invalid.\n", deviceType_);
                break;
        }
    }
    // The data modes fall back the same way, to a fixed list for each device type.
    if (!modesPresent && readListProperty(kPropOutModeList, 34, validModes_) != 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        switch (deviceType_) {
            case VEXA_K: {
                const uint8_t modes[] = {100, 101, 102};
                validModes_.assign(modes, 3);
                break;
            }
            case VEXA_M:
            case VEXA_N: {
                const uint8_t modes[] = {0, 1, 2, 4, 10, 11};
                validModes_.assign(modes, 6);
                break;
            }
            case VEXA_P:
            case VEXA_Plite: {
                const uint8_t modes[] = {0, 1, 2, 11, 12, 13};
                validModes_.assign(modes, 6);
                break;
            }
            default:
                MX_LOG("devicetype:%d is invalid.\n", deviceType_);
                break;
        }
    }
}

int BaseSession::GetProperty(uint32_t id, void* record, int32_t* size) {
    if (!protocol_) return -1;
    // The two list properties are asked of the camera first. Only when that fails are they
    // answered from the session's list, in the same layout: 1, the count, then the values.
    if (id == kPropOutModeList || id == kPropDepthRangeList) {
        const int rc = protocol_->GetProperty(id, record, size);
        if (rc == 0) return 0;
        std::lock_guard<std::mutex> lock(stateMutex_);
        const ValidList& list = id == kPropOutModeList ? validModes_ : validRanges_;
        if (!list.present()) return rc;
        // A null size, or a size under 2 bytes, returns the camera's error. Otherwise the count is
        // cut to fit: room 6 with 9 listed values writes 1, then 4, then the first four values.
        const int32_t room = size != nullptr ? *size : 0;
        if (room < 2) return rc;
        auto* out = static_cast<uint8_t*>(record);
        const std::size_t n = std::min<std::size_t>(list.size(), static_cast<std::size_t>(room - 2));
        out[0] = 1;
        out[1] = static_cast<uint8_t>(n);
        for (std::size_t i = 0; i < n; ++i)
            out[2 + i] = list.at(i);
        return 0;
    }
    // This id returns the pipeline's library image, with record taken as a Frame.
    if (id == 0x0E000003u) {
        return pipeline_->getLibraryImage(static_cast<Frame*>(record));
    }
    if (id == kPropRangeOffset || id == kPropTalDelay || (id >= 0x0E000011u && id <= 0x0E000019u) ||
        id == 0xE0000099u) {
        return protocol_->GetProperty(id, record, size);
    }
    // Any other id returns -255 without reaching the camera.
    return -255;
}
