// Data mode, depth range, multi-range mode, measuring ranges and threshold: the settings that
// change what the decoder makes of the stream. The setters confirm the value against the camera's
// status record.
#include <cstring>

#include "BaseSession.h"
#include "device/LogCustom.h"
#include "pipeline/WdrFusion.h"

using std::chrono::milliseconds;

int BaseSession::SetDataMode(uint8_t mode) {
    if (!protocol_) return -1;
    // A mode outside the valid list returns kRefused without contacting the camera.
    if (!isInValidDataMode(mode)) {
        MX_LOG("invalid data mode %d\n", mode);
        return kRefused;
    }
    // When the current mode is 100 and pulseReadOnce_ is set, the pulse count is read back once
    // before the mode changes. The flag ends cleared.
    if (dataMode_.load() == 100 && pulseReadOnce_.exchange(false)) {
        uint16_t count = 0;
        GetPulseCount(&count);
        pulseReadOnce_.store(false);
    }
    int rc = protocol_->SetDataMode(mode);
    DeviceStatus::Record last{};
    bool confirmed = rc == 0;
    // With device sync, the camera's status must echo the mode. Modes 100 to 102 report the mode
    // minus 99 in byte 27, so 101 is confirmed by a 2; all other modes appear in byte 6. VEXA_K
    // polls 25 times and other types 300 times, 20 ms apart.
    if (rc == 0 && status_.deviceSync()) {
        const int polls = deviceType_ == VEXA_K ? 25 : 300;
        confirmed = pollStatus(
            polls, milliseconds(20),
            [mode](const DeviceStatus::Record& r) {
                return (mode >= 100 && mode <= 102) ? r[27] + 99 == mode : r[6] == mode;
            },
            &last);
        if (!confirmed) rc = -1;
    }
    // Without confirmation, the kept mode and the pipeline stay unchanged. The log shows the last
    // status byte, which is 0 if no status was read.
    if (!confirmed) {
        MX_LOG("is failed.\n");
        MX_LOG("receive datamode %d\n", (mode >= 100 && mode <= 102) ? last[27] + 99 : last[6]);
        return rc;
    }
    // The mode is kept only once it is confirmed, or at once when the camera has no device sync.
    dataMode_.store(mode);
    switch (mode) {
        // Modes 100 and 101 fix the colour stream at 640x480 at 30 fps. Depth and IR are turned on
        // for 100 and off for 101.
        case 100:
        case 101:
            setColourStream(640, 480, 30);
            pipeline_->SetDataMode(mode);
            pipeline_->setOption(ImageProc::kOptionDepth, mode == 100);
            pipeline_->setOption(ImageProc::kOptionIr, mode == 100);
            break;
        case 102:
            // Mode 102 turns depth and IR off and leaves the pipeline's data mode and the stream
            // sizes unchanged.
            pipeline_->setOption(ImageProc::kOptionDepth, 0);
            pipeline_->setOption(ImageProc::kOptionIr, 0);
            break;
        default:
            // Every other mode resizes the streams through SetFrameMode before the pipeline takes
            // it.
            SetFrameMode(mode);
            pipeline_->SetDataMode(mode);
            break;
    }
    return 0;
}

int BaseSession::GetDataMode(uint8_t* mode) {
    if (!protocol_) return -1;
    // A successful read updates the kept mode, the stream sizes and the pipeline, as a confirmed
    // set does, but without the special cases for 100 to 102.
    const int rc = protocol_->GetDataMode(mode);
    if (rc == 0) {
        dataMode_.store(*mode);
        SetFrameMode(*mode);
        pipeline_->SetDataMode(*mode);
    }
    return rc;
}

int BaseSession::SetDepthRange(int32_t range) {
    if (!protocol_) return -1;
    const uint8_t mode = dataMode_.load();
    // Multi-range modes 11 to 13 refuse any depth range change. A range outside the valid list is
    // refused too, and both checks happen before the camera is asked.
    if (mode >= 11 && mode <= 13) {
        MX_LOG("MultiRange mode reject change depth range\n");
        return kRefused;
    }
    if (!isInValidRange(range)) {
        MX_LOG("invalid depth range %d\n", range);
        return kRefused;
    }
    int rc = protocol_->SetDepthRange(range);
    DeviceStatus::Record last{};
    if (rc == 0) {
        // Without device sync, the range is taken as confirmed at once. Otherwise status byte 7
        // must equal the range, checked up to 100 times, 10 ms apart.
        const bool confirmed = !status_.deviceSync() || pollStatus(
                                                            100, milliseconds(10),
                                                            [range](const DeviceStatus::Record& r) {
                                                                return r[7] == static_cast<uint8_t>(range);
                                                            },
                                                            &last);
        if (confirmed) {
            depthRange_.store(range);
            pipeline_->setDepthRange(static_cast<uint32_t>(range));
            return 0;
        }
        rc = -1;
    }
    // On failure the log shows status byte 7 as last read, or 0 when the camera refused the set
    // itself.
    MX_LOG("set range %d   receive depthrange %d \n", range, last[7]);
    MX_LOG("is failed.\n");
    return rc;
}

int BaseSession::GetDepthRange(int32_t* range) {
    if (!protocol_) return -1;
    const int rc = protocol_->GetDepthRange(range);
    if (rc == 0) {
        depthRange_.store(*range);
        pipeline_->setDepthRange(static_cast<uint32_t>(*range));
    }
    return rc;
}

int BaseSession::SetWDRMode(MxWDROutputMode* record) {
    if (!protocol_ || record == nullptr) return -1;
    // Refused before the camera hears of it, so camera and decoder keep the same ranges.
    if (!WdrFusion::rangesValid(*record)) {
        MX_LOG("WDR ranges %d %d %d are invalid.\n", record->range1, record->range2, record->range3);
        return -5;
    }
    int rc = protocol_->SetWDRMode(record);
    if (rc == 0) {
        // sent is copied before the decoder is handed record, so the kept record and the status
        // check both use the values as sent.
        const MxWDROutputMode sent = *record;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            wdrMode_ = sent;
        }
        // The decoder sorts the ranges into near, mid and far; the caller reads them back so. The
        // camera echoes the record as it was sent.
        pipeline_->tofDecode().SetWDRMode(record);
        if (!status_.deviceSync()) return 0;
        const uint8_t want[7] = {static_cast<uint8_t>(sent.totalRange),
                                 static_cast<uint8_t>(sent.range1),
                                 sent.range1Count,
                                 static_cast<uint8_t>(sent.range2),
                                 sent.range2Count,
                                 static_cast<uint8_t>(sent.range3),
                                 sent.range3Count};
        // Status bytes 20 to 26 must match, in order: the total range, then each of the three
        // ranges followed by its count.
        if (pollStatus(
                100, milliseconds(10),
                [&want](const DeviceStatus::Record& r) {
                    return std::memcmp(r.data() + 20, want, sizeof want) == 0;
                },
                nullptr)) {
            return 0;
        }
        rc = -1;
    }
    MX_LOG("is failed.\n");
    return rc;
}

int BaseSession::GetWDRMode(MxWDROutputMode* record) {
    if (!protocol_) return -1;
    const int rc = protocol_->GetWDRMode(record);
    if (rc == 0) {
        MxWDROutputMode copy = *record;
        // The decoder is handed a copy, so the record returned to the caller stays the camera's,
        // unsorted.
        pipeline_->tofDecode().SetWDRMode(&copy);
    }
    return rc;
}

int BaseSession::SetMeasuringRange(const MxMeasuringRange* record) {
    if (!protocol_ || record == nullptr) return -1;
    const int rc = protocol_->SetMeasuringRange(record);
    if (rc != 0) return rc;
    // Groups 0 to 2 are kept and passed to the decoder. Any other group is sent to the camera but
    // kept nowhere.
    const uint8_t g = record->rangeGroup;
    if (g <= 2) {
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            measuringRanges_[g] = *record;
        }
        pipeline_->tofDecode().setParameter(g, *record);
    }
    return 0;
}

int BaseSession::GetMeasuringRange(MxMeasuringRange* record) {
    const uint8_t g = record->rangeGroup;
    // A group above 2 returns 0 with record unchanged. A group whose three effective maxima are
    // all zero has never been read, and returns -1.
    if (g > 2) return 0;
    std::lock_guard<std::mutex> lock(stateMutex_);
    const MxMeasuringRange& stored = measuringRanges_[g];
    if (stored.effectiveMaxDepth[0] == 0 && stored.effectiveMaxDepth[1] == 0 &&
        stored.effectiveMaxDepth[2] == 0) {
        return -1;
    }
    // Offsets of the near, middle and far range: the third value of each triple.
    const RangeOffsetRecord& off = rangeOffsets_[g];
    const int16_t offset[3] = {static_cast<int16_t>(off.values[2]), static_cast<int16_t>(off.values[5]),
                               static_cast<int16_t>(off.values[8])};
    MxMeasuringRange out = stored;
    for (int k = 0; k < 3; ++k) {
        // Each depth is shifted by its range's offset in 16-bit arithmetic: a maximum of 3000 with
        // offset -50 reads as 2950, while an offset more negative than the value wraps around.
        out.maxDepth[k] = static_cast<uint16_t>(stored.maxDepth[k] + offset[k]);
        out.effectiveMaxDepth[k] = static_cast<uint16_t>(stored.effectiveMaxDepth[k] + offset[k]);
        out.effectiveMinDepth[k] = static_cast<uint16_t>(stored.effectiveMinDepth[k] + offset[k]);
    }
    out.rangeGroup = g;
    *record = out;
    return 0;
}

int BaseSession::SetThreshold(uint16_t threshold) {
    if (!protocol_) return -1;
    int rc = protocol_->SetThreshold(threshold);
    if (rc != 0) {
        MX_LOG("is failed.\n");
        return rc;
    }
    // Without device sync, the set is reported as done, but threshold_ keeps its old value.
    if (!status_.deviceSync()) return 0;
    DeviceStatus::Record last{};
    // The status holds ten times the threshold, with the low byte at 17 and the high byte at 18.
    // Threshold 25 must read back 250, as bytes 250 and 0. The product is cut to 16 bits.
    const uint16_t want = static_cast<uint16_t>(threshold * 10);
    if (pollStatus(
            20, milliseconds(10),
            [want](const DeviceStatus::Record& r) {
                return static_cast<uint16_t>(r[17] | (r[18] << 8)) == want;
            },
            &last)) {
        // threshold_ changes only after the camera confirms the value.
        threshold_.store(threshold);
        return 0;
    }
    MX_LOG("set Threshold %d   receive Threshold %d \n", threshold, last[17] | (last[18] << 8));
    MX_LOG("is failed.\n");
    return -1;
}
