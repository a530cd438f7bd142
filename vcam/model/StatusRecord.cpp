/*
 * Packs the camera settings into the fixed status record, leaving bytes 2-5 and 19 zero, and cuts
 * the record to the length the device type sends.
 */
#include "StatusRecord.h"

#include <algorithm>

#include "morvex_api.h"

namespace vcam {

Bytes buildStatusPayload(const CameraState& s) {
    uint8_t record[kStatusRecordBytes] = {};
    record[0] = s.workMode[0];
    record[1] = s.slaveMode;
    record[6] = s.dataMode;
    record[7] = s.depthRange;
    record[8] = s.pulse[0];
    record[9] = s.pulse[1];
    record[10] = s.irS2Enable;
    record[11] = uint8_t(s.gmmGain);
    record[12] = uint8_t(s.gmmGain >> 8);
    const auto colour = s.lenses.find(2);
    if (colour != s.lenses.end()) std::copy_n(colour->second.begin() + 2, 4, record + 13);
    record[17] = uint8_t(s.thresholdTimes10);
    record[18] = uint8_t(s.thresholdTimes10 >> 8);
    std::copy(s.wdr.begin(), s.wdr.end(), record + 20);
    if (s.dataMode >= 100 && s.dataMode <= 102) record[27] = uint8_t(s.dataMode - 99);

    // Byte 20 is the first WDR byte. A value of 3 gives 21 + 6 = 27 bytes, and any value from 7 up
    // is capped at 34.
    const std::size_t length =
        s.deviceType == VEXA_K ? 28
                               : std::min<std::size_t>(21 + 2 * std::size_t{record[20]}, kStatusRecordBytes);
    return Bytes(record, record + length);
}

}  // namespace vcam
