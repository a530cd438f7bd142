#include "PropertyAccess.h"

#include <cstring>
#include <iterator>

#include "StatusCodes.h"
#include "device/LogCustom.h"
#include "morvex_api.h"
#include "session/BaseSession.h"

namespace api {
namespace {

constexpr int kNotReadable = MX_STATUS_PROPERTY_NOT_READABLE;
constexpr int kNotWritable = MX_STATUS_PROPERTY_NOT_WRITABLE;
constexpr int kBadSize = MX_STATUS_INVALID_SIZE;

// Calibration selectors and the doubles each one carries.
enum Selector : uint32_t {
    kDepthIntrinsic = 0,
    kDepthDistortion,
    kColourIntrinsic,
    kColourDistortion,
    kRotation,
    kTranslation,
    kMatrixE,
    kMatrixF
};

// A caller-sized buffer must hold at least min bytes.
bool roomFits(uint32_t id, int32_t room, int32_t min) {
    if (room >= min) return true;
    MX_LOG("id:0x%08X buffer of %d bytes, the record needs %d.\n", id, room, min);
    return false;
}

// A set's payload size must lie in min..max.
bool sizeFits(uint32_t id, int32_t size, int32_t min, int32_t max) {
    if (size >= min && size <= max) return true;
    if (min == max) {
        MX_LOG("id:0x%08X size:%d, the record is %d bytes.\n", id, size, min);
    } else {
        MX_LOG("id:0x%08X size:%d is outside %d..%d.\n", id, size, min, max);
    }
    return false;
}

constexpr int32_t kAny = 0x7FFFFFFF;

// A fixed record out: its bytes on success, and the size in every case.
template <typename Record>
int fixedOut(int rc, const Record& record, int32_t bytes, uint8_t* out, int32_t* size) {
    if (rc == 0) std::memcpy(out, &record, static_cast<std::size_t>(bytes));
    *size = bytes;
    return InterRet2ExternRet(rc);
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// One calibration value: read into, or written from, the 72-byte payload.
struct CalibrationAccess {
    int (*get)(BaseSession&, uint8_t* payload);
    int (*set)(BaseSession&, const uint8_t* payload);
};

template <typename Value, int (BaseSession::*Get)(Value*), int (BaseSession::*Set)(const Value*)>
struct PlainValue {
    static int get(BaseSession& s, uint8_t* payload) {
        Value v{};
        const int rc = (s.*Get)(&v);
        if (rc == 0) std::memcpy(payload, &v, sizeof v);
        return rc;
    }
    static int set(BaseSession& s, const uint8_t* payload) {
        Value v;
        std::memcpy(&v, payload, sizeof v);
        return (s.*Set)(&v);
    }
    static constexpr CalibrationAccess access{get, set};
};

template <typename Value, int32_t Sensor, int (BaseSession::*Get)(int32_t, Value*),
          int (BaseSession::*Set)(int32_t, const Value*)>
struct SensorValue {
    static int get(BaseSession& s, uint8_t* payload) {
        Value v{};
        const int rc = (s.*Get)(Sensor, &v);
        if (rc == 0) std::memcpy(payload, &v, sizeof v);
        return rc;
    }
    static int set(BaseSession& s, const uint8_t* payload) {
        Value v;
        std::memcpy(&v, payload, sizeof v);
        return (s.*Set)(Sensor, &v);
    }
    static constexpr CalibrationAccess access{get, set};
};

template <int32_t Sensor>
using Intrinsic = SensorValue<Matrix3x3, Sensor, &BaseSession::GetCameraIntrinsic, &BaseSession::SetCameraIntrinsic>;
template <int32_t Sensor>
using Distortion =
    SensorValue<DistortionCoefficients, Sensor, &BaseSession::GetCameraDistortion, &BaseSession::SetCameraDistortion>;

// Indexed by Selector, in its order.
constexpr CalibrationAccess kCalibration[] = {
    Intrinsic<kLensDepth>::access,
    Distortion<kLensDepth>::access,
    Intrinsic<kLensColour>::access,
    Distortion<kLensColour>::access,
    PlainValue<Matrix3x3, &BaseSession::GetCameraRotation, &BaseSession::SetCameraRotation>::access,
    PlainValue<TransferVector, &BaseSession::GetCameraTransfer, &BaseSession::SetCameraTransfer>::access,
    PlainValue<Matrix3x3, &BaseSession::GetCameraE, &BaseSession::SetCameraE>::access,
    PlainValue<Matrix3x3, &BaseSession::GetCameraF, &BaseSession::SetCameraF>::access,
};
static_assert(std::size(kCalibration) == kMatrixF + 1, "one entry per selector");

const CalibrationAccess* calibrationOf(const uint8_t* record) {
    const uint32_t selector = le32(record);
    if (selector < std::size(kCalibration)) return &kCalibration[selector];
    MX_LOG("CameraParams is invalid!\n");
    return nullptr;
}

int getCalibration(BaseSession& s, uint8_t* out, int32_t* size) {
    *size = kCalibrationBytes;
    uint8_t* payload = out + 4;
    std::memset(payload, 0, kCalibrationBytes - 4);
    const CalibrationAccess* access = calibrationOf(out);
    return access != nullptr ? InterRet2ExternRet(access->get(s, payload)) : MX_STATUS_OK;
}

int setCalibration(BaseSession& s, const uint8_t* in) {
    const CalibrationAccess* access = calibrationOf(in);
    return access != nullptr ? InterRet2ExternRet(access->set(s, in + 4)) : MX_STATUS_OK;
}

// A fixed record out, read by get into a record seeded by the caller's bytes where it needs them.
template <typename Record>
int readFixed(BaseSession& s, int (BaseSession::*get)(Record*), Record record, uint8_t* out, int32_t* size) {
    return fixedOut((s.*get)(&record), record, sizeof record, out, size);
}

// A record the caller's buffer must hold: written whole on success, the size left as it is.
template <typename Record>
int readSized(BaseSession& s, int (BaseSession::*get)(Record*), Record record, uint32_t id, uint8_t* out,
              int32_t room) {
    if (!roomFits(id, room, sizeof record)) return kBadSize;
    const int rc = (s.*get)(&record);
    if (rc == 0) std::memcpy(out, &record, sizeof record);
    return InterRet2ExternRet(rc);
}

// Bytes or text into the caller's buffer, as much as it holds.
int readBytes(BaseSession& s, int (BaseSession::*get)(uint8_t*, int32_t), uint32_t id, uint8_t* out,
              int32_t room) {
    return roomFits(id, room, 1) ? InterRet2ExternRet((s.*get)(out, room)) : kBadSize;
}

// A record in: sizeof(Record) bytes, or at least that many with max kAny. Without reportAnswer
// the camera's answer is not reported.
template <typename Record>
int writeRecord(BaseSession& s, int (BaseSession::*set)(const Record*), uint32_t id, const uint8_t* in,
                int32_t size, int32_t max, bool reportAnswer = true) {
    if (!sizeFits(id, size, sizeof(Record), max)) return kBadSize;
    Record record;
    std::memcpy(&record, in, sizeof record);
    const int rc = (s.*set)(&record);
    return reportAnswer ? InterRet2ExternRet(rc) : MX_STATUS_OK;
}

// A small value in: the payload's first one or two bytes (little-endian).
template <typename Value>
int writeValue(BaseSession& s, int (BaseSession::*set)(Value), uint32_t id, const uint8_t* in, int32_t size,
               int32_t max) {
    if (!sizeFits(id, size, sizeof(Value), max)) return kBadSize;
    if constexpr (sizeof(Value) == 1) {
        return InterRet2ExternRet((s.*set)(in[0]));
    } else {
        return InterRet2ExternRet((s.*set)(le16(in)));
    }
}

// The data-mode or depth-range list: read whole, then handed out only when it fits the caller's
// buffer. Byte 0 of the caller's buffer is the list's selector.
int getList(BaseSession& s, uint32_t id, uint32_t internalId, uint8_t* out, int32_t room) {
    if (!roomFits(id, room, 2)) return kBadSize;
    uint8_t list[2 + kMaxListEntries + 2] = {};
    list[0] = out[0];
    int32_t listRoom = sizeof list;
    const int rc = s.GetProperty(internalId, list, &listRoom);
    if (rc != 0) return InterRet2ExternRet(rc);
    const int32_t bytes = 2 + list[1];
    if (bytes > room) {
        MX_LOG("id:0x%08X list of %d entries does not fit %d bytes.\n", id, list[1], room);
        return kBadSize;
    }
    std::memcpy(out, list, static_cast<std::size_t>(bytes));
    return MX_STATUS_OK;
}

int getFrameRecord(BaseSession& s, uint32_t id, uint8_t* out, int32_t room) {
    if (!roomFits(id, room, static_cast<int32_t>(sizeof(MxFrame)))) return kBadSize;
    Frame header;
    header.clear();
    int32_t headerSize = 42;
    const int rc = s.GetProperty(kPropFrameRecord, &header, &headerSize);
    const MxFrame frame = header.toPublic();
    std::memcpy(out, &frame, sizeof frame);
    return InterRet2ExternRet(rc);
}

// The bytes a get of a fixed-record id writes (0 for the ids whose buffer the caller sizes).
int32_t fixedGetBytes(uint32_t id) {
    switch (id) {
        case 0xF0000001u:
            return sizeof(HtpRecord);
        case 0xF0000002u:
            return sizeof(OffsetRecord);
        case 0xF0000003u:
            return sizeof(MxMeasuringRange);
        case 0xF0000004u:
            return kCalibrationBytes;
        case 0xF0000005u:
        case 0xF0000007u:
            return 1;
        case 0xF0000006u:
        case 0xF0000008u:
        case 0xF000000Cu:
        case 0xF000000Du:
        case 0xFFFFFFFDu:
            return 2;
        case 0xF000000Bu:
            return sizeof(WorkModeRecord);
        case 0xF000000Eu:
            return sizeof(GmmRecord);
        case 0xF000000Fu:
        case 0xF0000010u:
            return sizeof(ImuSensitivity);
        case 0xF0000012u:
            return sizeof(float);
        case 0xF0000015u:
        case 0xF0000016u:
            return sizeof(ImuOffset);
        case 0xF0000017u:
        case 0xF0000018u:
            return sizeof(ImuOffsetTemp);
        default:
            return 0;
    }
}

}  // namespace

int getProperty(BaseSession& s, uint32_t id, void* buffer, int32_t* size) {
    auto* out = static_cast<uint8_t*>(buffer);
    const int32_t room = *size;
    // A fixed record is written whole: the caller's stated room must hold it (the size tells how
    // much it needs), before any byte of the buffer is read or written.
    if (const int32_t bytes = fixedGetBytes(id); bytes > 0 && !roomFits(id, room, bytes)) {
        *size = bytes;
        return kBadSize;
    }
    switch (id) {
        case MxPropertySerialNumber:
            return readBytes(s, &BaseSession::GetSN, id, out, room);
        case MxPropertyFirmwareVersion:
            return readBytes(s, &BaseSession::GetFWVer, id, out, room);
        case MxPropertyHardwareVersion:
            return readBytes(s, &BaseSession::GetHWVer, id, out, room);
        case MxPropertyDataModeList:
            return getList(s, id, 0x0E000001, out, room);
        case MxPropertyDepthRangeList:
            return getList(s, id, 0x0E000002, out, room);
        case MxPropertyUpgradeFlag:
        case MxPropertyDeviceSN:
        case MxPropertyMACAddress:
        case MxPropertySoftwareVersion:
        case MxPropertyIPAddress:
        case MxPropertySubnetMask:
        case MxPropertyDSPStatus:
        case MxPropertyDevice18:
        case MxPropertyDevice19:
        case kPropTalDelay: {
            const int32_t min = id == MxPropertyDSPStatus ? int32_t{sizeof(DspStatusRecord)}
                                : id == kPropTalDelay     ? int32_t{sizeof(TalDelayRecord)}
                                                          : 1;
            if (!roomFits(id, room, min)) return kBadSize;
            int32_t n = room;
            const uint32_t internalId = id == kPropTalDelay ? id : 0x0E000011u + (id - 11);
            return InterRet2ExternRet(s.GetProperty(internalId, out, &n));
        }
        case kPropFrameRecord:
            return getFrameRecord(s, id, out, room);
        case 0xF0000001u: {
            HtpRecord r{};
            r.selector = out[0];
            return readFixed(s, &BaseSession::GetHTP, r, out, size);
        }
        case 0xF0000002u: {
            OffsetRecord r{};
            r.selector0 = out[0];
            r.selector1 = out[1];
            return readFixed(s, &BaseSession::GetOffSet, r, out, size);
        }
        case 0xF0000003u: {
            MxMeasuringRange r{};
            r.rangeGroup = out[0];
            return readFixed(s, &BaseSession::GetCameraMeasuringRange, r, out, size);
        }
        case 0xF0000004u:
            return getCalibration(s, out, size);
        case 0xF0000005u:
            return readFixed(s, &BaseSession::GetDataMode, uint8_t{0}, out, size);
        case 0xF0000006u:
            return readFixed(s, &BaseSession::GetLDEnable, uint16_t{0}, out, size);
        case 0xF0000007u:
            return readFixed(s, &BaseSession::GetISAEnable, uint8_t{0}, out, size);
        case 0xF0000008u:
            return readFixed(s, &BaseSession::GetTALEnable, uint16_t{0}, out, size);
        case 0xF000000Au:
            return readBytes(s, &BaseSession::GetPCBA, id, out, room);
        case 0xF000000Bu:
            return readFixed(s, &BaseSession::GetWorkMode, WorkModeRecord{}, out, size);
        case 0xF000000Cu:
        case 0xF000000Du:
        case 0xF000000Eu: {
            GmmReply r{};
            const int rc = s.GetGMM(&r);
            if (id == 0xF000000Cu) {
                const uint8_t pair[2] = {r.data[0], r.data[27]};
                return fixedOut(rc, pair, 2, out, size);
            }
            if (id == 0xF000000Du) {
                const uint16_t gain = le16(r.data + 1);
                return fixedOut(rc, gain, 2, out, size);
            }
            GmmRecord g{};
            std::memcpy(g.data, r.data + 3, sizeof g.data);
            return fixedOut(rc, g, sizeof g, out, size);
        }
        case 0xF000000Fu:
            return readFixed(s, &BaseSession::GetACCSensitivity, ImuSensitivity{}, out, size);
        case 0xF0000010u:
            return readFixed(s, &BaseSession::GetGyroSensitivity, ImuSensitivity{}, out, size);
        case 0xF0000012u: {
            const float scaled = s.GetPulseCountScaled();
            return fixedOut(0, scaled, 4, out, size);
        }
        case 0xF0000013u: {
            LensRecord r{};
            r.type = 2;
            return readSized(s, &BaseSession::GetLens, r, id, out, room);
        }
        case 0xF0000014u:
            return readSized(s, &BaseSession::GetPulseCountConfig, PulseCountReply{}, id, out, room);
        case 0xF0000015u:
        case 0xF0000016u: {
            ImuOffset r{};
            r.head[1] = out[1];
            return readFixed(s, id == 0xF0000015u ? &BaseSession::GetACCOffset : &BaseSession::GetGyroOffset, r,
                             out, size);
        }
        case 0xF0000017u:
            return readFixed(s, &BaseSession::GetACCOffsetTemp, ImuOffsetTemp{}, out, size);
        case 0xF0000018u:
            return readFixed(s, &BaseSession::GetGyroOffsetTemp, ImuOffsetTemp{}, out, size);
        case 0xF0000019u:
            return readBytes(s, &BaseSession::GetFlashType, id, out, room);
        case 0xF000001Au:
            return readSized(s, &BaseSession::GetMeasuringStatus, MeasuringStatusAnswer{}, id, out, room);
        case 0xFFFFFFFDu:
            return readFixed(s, &BaseSession::GetPulseCount, uint16_t{0}, out, size);
        default:
            MX_LOG("id:0x%08X is not readable.\n", id);
            return kNotReadable;
    }
}

int setProperty(BaseSession& s, uint32_t id, const void* buffer, int32_t size) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    switch (id) {
        case MxPropertySerialNumber:
            if (!sizeFits(id, size, 0, kMaxPropertyText)) return kBadSize;
            return InterRet2ExternRet(s.SetSN(in, size));
        case MxPropertyDataMode:
        case 0xF0000005u:
            if (!sizeFits(id, size, 1, 1)) return kBadSize;
            return InterRet2ExternRet(s.SetDataMode(in[0]));
        case MxPropertyDataModeList:
        case MxPropertyDepthRangeList: {
            if (!sizeFits(id, size, 2, 2 + kMaxListEntries)) return kBadSize;
            if (!sizeFits(id, size, 2 + in[1], 2 + kMaxListEntries)) return kBadSize;
            const uint32_t internalId = id == MxPropertyDataModeList ? 0x0E000001 : 0x0E000002;
            return InterRet2ExternRet(s.SetProperty(internalId, in, size));
        }
        case MxPropertyUpgradeFlag:
        case MxPropertyDeviceSN:
        case MxPropertyMACAddress:
        case MxPropertySoftwareVersion:
        case MxPropertyIPAddress:
        case MxPropertySubnetMask:
        case MxPropertyDSPStatus:
        case MxPropertyDevice19:
        case kPropTalDelay: {
            int32_t min = 0, max = kMaxPropertyText;
            if (id == MxPropertyDSPStatus) min = max = sizeof(DspStatusRecord);
            if (id == MxPropertyDevice19) min = max = sizeof(UpgradeStateRecord);
            if (id == kPropTalDelay) min = max = sizeof(TalDelayRecord);
            if (!sizeFits(id, size, min, max)) return kBadSize;
            const uint32_t internalId = id == kPropTalDelay ? id : 0x0E000011u + (id - 11);
            return InterRet2ExternRet(s.SetProperty(internalId, in, size));
        }
        case 0xF0000001u:
            return writeRecord(s, &BaseSession::SetHTP, id, in, size, sizeof(HtpRecord));
        case 0xF0000002u:
            return writeRecord(s, &BaseSession::SetOffSet, id, in, size, sizeof(OffsetRecord));
        case 0xF0000003u:
            return writeRecord(s, &BaseSession::SetMeasuringRange, id, in, size, sizeof(MxMeasuringRange));
        case 0xF0000004u:
            if (!sizeFits(id, size, kCalibrationBytes, kCalibrationBytes)) return kBadSize;
            return setCalibration(s, in);
        case 0xF0000006u:
            return writeValue(s, &BaseSession::SetLDEnable, id, in, size, 2);
        case 0xF0000007u:
            return writeValue(s, &BaseSession::SetISAEnable, id, in, size, 1);
        case 0xF0000008u:
            return writeValue(s, &BaseSession::SetTALEnable, id, in, size, 2);
        case 0xF000000Au:
            if (!sizeFits(id, size, 0, kMaxPropertyText)) return kBadSize;
            return InterRet2ExternRet(s.SetPCBA(in, size));
        case 0xF000000Bu:
            if (!sizeFits(id, size, 5, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetWorkMode(static_cast<int32_t>(le32(in)), in[4]));
        case 0xF000000Cu:
            return writeValue(s, &BaseSession::SetIRS2Enable, id, in, size, kAny);
        case 0xF000000Du:
            if (!sizeFits(id, size, 3, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetGMMGain(le16(in), in[2]));
        case 0xF000000Eu: {
            if (!sizeFits(id, size, sizeof(GmmRecord), kAny)) return kBadSize;
            GmmRecord r;
            std::memcpy(&r, in, sizeof r);
            return InterRet2ExternRet(s.SetGMM(r));
        }
        case 0xF000000Fu:  // the camera's answer is not reported
            return writeRecord(s, &BaseSession::SetACCSensitivity, id, in, size, kAny, false);
        case 0xF0000010u:
            return writeRecord(s, &BaseSession::SetGyroSensitivity, id, in, size, kAny);
        case 0xF0000011u:
            if (!sizeFits(id, size, 4, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetImuDataMode(static_cast<uint8_t>(le32(in))));
        case 0xF0000013u:
            return writeRecord(s, &BaseSession::SetLens, id, in, size, sizeof(LensRecord));
        case 0xF0000014u: {
            if (!sizeFits(id, size, 3, sizeof(PulseCountRecord))) return kBadSize;
            PulseCountRecord r{};
            std::memcpy(&r, in, static_cast<std::size_t>(size));
            return InterRet2ExternRet(s.SetPulseCountConfig(r));
        }
        case 0xF0000015u:
            return writeRecord(s, &BaseSession::SetACCOffset, id, in, size, kAny);
        case 0xF0000016u:
            return writeRecord(s, &BaseSession::SetGyroOffset, id, in, size, kAny);
        case 0xF0000017u:
            return writeRecord(s, &BaseSession::SetACCOffsetTemp, id, in, size, kAny);
        case 0xF0000018u:  // the camera's answer is not reported
            return writeRecord(s, &BaseSession::SetGyroOffsetTemp, id, in, size, kAny, false);
        case 0xF000001Au: {
            if (!sizeFits(id, size, sizeof(MeasuringStatusRequest), sizeof(MeasuringStatusRequest)))
                return kBadSize;
            const MeasuringStatusRequest r{in[0], in[1]};
            return InterRet2ExternRet(s.SetMeasuringStatus(r));
        }
        case 0xFFFFFFFDu:
            return writeValue(s, &BaseSession::SetPulseCount, id, in, size, kAny);
        case 0xFFFFFFFEu:
            return writeValue(s, &BaseSession::SetThreshold, id, in, size, kAny);
        case 0xFFFFFFFFu:
            return MX_STATUS_OK;
        default:
            MX_LOG("id:0x%08X is not writable.\n", id);
            return kNotWritable;
    }
}

}  // namespace api
