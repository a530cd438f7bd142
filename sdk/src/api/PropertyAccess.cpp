#include "PropertyAccess.h"

#include <cstring>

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

int getCalibration(BaseSession& s, uint8_t* out, int32_t* size) {
    *size = kCalibrationBytes;
    const uint32_t selector = le32(out);
    uint8_t* payload = out + 4;
    std::memset(payload, 0, kCalibrationBytes - 4);
    Matrix3x3 m{};
    DistortionCoefficients d{};
    TransferVector t{};
    int rc = 0;
    const void* values = nullptr;
    std::size_t bytes = 0;
    switch (selector) {
        case kDepthIntrinsic:
        case kColourIntrinsic:
            rc = s.GetCameraIntrinsic(selector == kDepthIntrinsic ? kLensDepth : kLensColour, &m);
            values = &m, bytes = sizeof m;
            break;
        case kDepthDistortion:
        case kColourDistortion:
            rc = s.GetCameraDistortion(selector == kDepthDistortion ? kLensDepth : kLensColour, &d);
            values = &d, bytes = sizeof d;
            break;
        case kRotation:
            rc = s.GetCameraRotation(&m);
            values = &m, bytes = sizeof m;
            break;
        case kTranslation:
            rc = s.GetCameraTransfer(&t);
            values = &t, bytes = sizeof t;
            break;
        case kMatrixE:
            rc = s.GetCameraE(&m);
            values = &m, bytes = sizeof m;
            break;
        case kMatrixF:
            rc = s.GetCameraF(&m);
            values = &m, bytes = sizeof m;
            break;
        default:
            MX_LOG("CameraParams is invalid!\n");
            return MX_STATUS_OK;
    }
    if (rc == 0) std::memcpy(payload, values, bytes);
    return InterRet2ExternRet(rc);
}

int setCalibration(BaseSession& s, const uint8_t* in) {
    const uint32_t selector = le32(in);
    const uint8_t* payload = in + 4;
    Matrix3x3 m{};
    DistortionCoefficients d{};
    TransferVector t{};
    std::memcpy(&m, payload, sizeof m);
    std::memcpy(&d, payload, sizeof d);
    std::memcpy(&t, payload, sizeof t);
    switch (selector) {
        case kDepthIntrinsic:
            return InterRet2ExternRet(s.SetCameraIntrinsic(kLensDepth, &m));
        case kColourIntrinsic:
            return InterRet2ExternRet(s.SetCameraIntrinsic(kLensColour, &m));
        case kDepthDistortion:
            return InterRet2ExternRet(s.SetCameraDistortion(kLensDepth, &d));
        case kColourDistortion:
            return InterRet2ExternRet(s.SetCameraDistortion(kLensColour, &d));
        case kRotation:
            return InterRet2ExternRet(s.SetCameraRotation(&m));
        case kTranslation:
            return InterRet2ExternRet(s.SetCameraTransfer(&t));
        case kMatrixE:
            return InterRet2ExternRet(s.SetCameraE(&m));
        case kMatrixF:
            return InterRet2ExternRet(s.SetCameraF(&m));
        default:
            MX_LOG("CameraParams is invalid!\n");
            return MX_STATUS_OK;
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
            return roomFits(id, room, 1) ? InterRet2ExternRet(s.GetSN(out, room)) : kBadSize;
        case MxPropertyFirmwareVersion:
            return roomFits(id, room, 1) ? InterRet2ExternRet(s.GetFWVer(out, room)) : kBadSize;
        case MxPropertyHardwareVersion:
            return roomFits(id, room, 1) ? InterRet2ExternRet(s.GetHWVer(out, room)) : kBadSize;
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
            return fixedOut(s.GetHTP(&r), r, sizeof r, out, size);
        }
        case 0xF0000002u: {
            OffsetRecord r{};
            r.selector0 = out[0];
            r.selector1 = out[1];
            return fixedOut(s.GetOffSet(&r), r, sizeof r, out, size);
        }
        case 0xF0000003u: {
            MxMeasuringRange r{};
            r.rangeGroup = out[0];
            return fixedOut(s.GetCameraMeasuringRange(&r), r, sizeof r, out, size);
        }
        case 0xF0000004u:
            return getCalibration(s, out, size);
        case 0xF0000005u: {
            uint8_t mode = 0;
            return fixedOut(s.GetDataMode(&mode), mode, 1, out, size);
        }
        case 0xF0000006u: {
            uint16_t v = 0;
            return fixedOut(s.GetLDEnable(&v), v, 2, out, size);
        }
        case 0xF0000007u: {
            uint8_t v = 0;
            return fixedOut(s.GetISAEnable(&v), v, 1, out, size);
        }
        case 0xF0000008u: {
            uint16_t v = 0;
            return fixedOut(s.GetTALEnable(&v), v, 2, out, size);
        }
        case 0xF000000Au:
            return roomFits(id, room, 1) ? InterRet2ExternRet(s.GetPCBA(out, room)) : kBadSize;
        case 0xF000000Bu: {
            WorkModeRecord r{};
            return fixedOut(s.GetWorkMode(&r), r, sizeof r, out, size);
        }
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
        case 0xF000000Fu: {
            ImuSensitivity r{};
            return fixedOut(s.GetACCSensitivity(&r), r, sizeof r, out, size);
        }
        case 0xF0000010u: {
            ImuSensitivity r{};
            return fixedOut(s.GetGyroSensitivity(&r), r, sizeof r, out, size);
        }
        case 0xF0000012u: {
            const float scaled = s.GetPulseCountScaled();
            return fixedOut(0, scaled, 4, out, size);
        }
        case 0xF0000013u: {
            if (!roomFits(id, room, sizeof(LensRecord))) return kBadSize;
            LensRecord r{};
            r.type = 2;
            const int rc = s.GetLens(&r);
            if (rc == 0) std::memcpy(out, &r, sizeof r);
            return InterRet2ExternRet(rc);
        }
        case 0xF0000014u: {
            if (!roomFits(id, room, sizeof(PulseCountReply))) return kBadSize;
            PulseCountReply r{};
            const int rc = s.GetPulseCountConfig(&r);
            if (rc == 0) std::memcpy(out, &r, sizeof r);
            return InterRet2ExternRet(rc);
        }
        case 0xF0000015u:
        case 0xF0000016u: {
            ImuOffset r{};
            r.head[1] = out[1];
            const int rc = id == 0xF0000015u ? s.GetACCOffset(&r) : s.GetGyroOffset(&r);
            return fixedOut(rc, r, sizeof r, out, size);
        }
        case 0xF0000017u: {
            ImuOffsetTemp r{};
            return fixedOut(s.GetACCOffsetTemp(&r), r, sizeof r, out, size);
        }
        case 0xF0000018u: {
            ImuOffsetTemp r{};
            return fixedOut(s.GetGyroOffsetTemp(&r), r, sizeof r, out, size);
        }
        case 0xF0000019u:
            return roomFits(id, room, 1) ? InterRet2ExternRet(s.GetFlashType(out, room)) : kBadSize;
        case 0xF000001Au: {
            if (!roomFits(id, room, sizeof(MeasuringStatusAnswer))) return kBadSize;
            MeasuringStatusAnswer r{};
            const int rc = s.GetMeasuringStatus(&r);
            if (rc == 0) std::memcpy(out, &r, sizeof r);
            return InterRet2ExternRet(rc);
        }
        case 0xFFFFFFFDu: {
            uint16_t count = 0;
            return fixedOut(s.GetPulseCount(&count), count, 2, out, size);
        }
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
        case 0xF0000001u: {
            if (!sizeFits(id, size, sizeof(HtpRecord), sizeof(HtpRecord))) return kBadSize;
            HtpRecord r;
            std::memcpy(&r, in, sizeof r);
            return InterRet2ExternRet(s.SetHTP(&r));
        }
        case 0xF0000002u: {
            if (!sizeFits(id, size, sizeof(OffsetRecord), sizeof(OffsetRecord))) return kBadSize;
            OffsetRecord r;
            std::memcpy(&r, in, sizeof r);
            return InterRet2ExternRet(s.SetOffSet(&r));
        }
        case 0xF0000003u: {
            if (!sizeFits(id, size, sizeof(MxMeasuringRange), sizeof(MxMeasuringRange))) return kBadSize;
            MxMeasuringRange r;
            std::memcpy(&r, in, sizeof r);
            return InterRet2ExternRet(s.SetMeasuringRange(&r));
        }
        case 0xF0000004u:
            if (!sizeFits(id, size, kCalibrationBytes, kCalibrationBytes)) return kBadSize;
            return setCalibration(s, in);
        case 0xF0000006u:
            if (!sizeFits(id, size, 2, 2)) return kBadSize;
            return InterRet2ExternRet(s.SetLDEnable(le16(in)));
        case 0xF0000007u:
            if (!sizeFits(id, size, 1, 1)) return kBadSize;
            return InterRet2ExternRet(s.SetISAEnable(in[0]));
        case 0xF0000008u:
            if (!sizeFits(id, size, 2, 2)) return kBadSize;
            return InterRet2ExternRet(s.SetTALEnable(le16(in)));
        case 0xF000000Au:
            if (!sizeFits(id, size, 0, kMaxPropertyText)) return kBadSize;
            return InterRet2ExternRet(s.SetPCBA(in, size));
        case 0xF000000Bu:
            if (!sizeFits(id, size, 5, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetWorkMode(static_cast<int32_t>(le32(in)), in[4]));
        case 0xF000000Cu:
            if (!sizeFits(id, size, 2, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetIRS2Enable(le16(in)));
        case 0xF000000Du:
            if (!sizeFits(id, size, 3, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetGMMGain(le16(in), in[2]));
        case 0xF000000Eu: {
            if (!sizeFits(id, size, sizeof(GmmRecord), kAny)) return kBadSize;
            GmmRecord r;
            std::memcpy(&r, in, sizeof r);
            return InterRet2ExternRet(s.SetGMM(r));
        }
        case 0xF000000Fu:
        case 0xF0000010u: {
            if (!sizeFits(id, size, sizeof(ImuSensitivity), kAny)) return kBadSize;
            ImuSensitivity r;
            std::memcpy(&r, in, sizeof r);
            if (id == 0xF000000Fu) {
                s.SetACCSensitivity(&r);  // the camera's answer is not reported
                return MX_STATUS_OK;
            }
            return InterRet2ExternRet(s.SetGyroSensitivity(&r));
        }
        case 0xF0000011u:
            if (!sizeFits(id, size, 4, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetImuDataMode(static_cast<uint8_t>(le32(in))));
        case 0xF0000013u: {
            if (!sizeFits(id, size, sizeof(LensRecord), sizeof(LensRecord))) return kBadSize;
            LensRecord r;
            std::memcpy(&r, in, sizeof r);
            return InterRet2ExternRet(s.SetLens(&r));
        }
        case 0xF0000014u: {
            if (!sizeFits(id, size, 3, sizeof(PulseCountRecord))) return kBadSize;
            PulseCountRecord r{};
            std::memcpy(&r, in, static_cast<std::size_t>(size));
            return InterRet2ExternRet(s.SetPulseCountConfig(r));
        }
        case 0xF0000015u:
        case 0xF0000016u: {
            if (!sizeFits(id, size, sizeof(ImuOffset), kAny)) return kBadSize;
            ImuOffset r;
            std::memcpy(&r, in, sizeof r);
            return InterRet2ExternRet(id == 0xF0000015u ? s.SetACCOffset(&r) : s.SetGyroOffset(&r));
        }
        case 0xF0000017u:
        case 0xF0000018u: {
            if (!sizeFits(id, size, sizeof(ImuOffsetTemp), kAny)) return kBadSize;
            ImuOffsetTemp r;
            std::memcpy(&r, in, sizeof r);
            if (id == 0xF0000018u) {
                s.SetGyroOffsetTemp(&r);  // the camera's answer is not reported
                return MX_STATUS_OK;
            }
            return InterRet2ExternRet(s.SetACCOffsetTemp(&r));
        }
        case 0xF000001Au: {
            if (!sizeFits(id, size, sizeof(MeasuringStatusRequest), sizeof(MeasuringStatusRequest)))
                return kBadSize;
            const MeasuringStatusRequest r{in[0], in[1]};
            return InterRet2ExternRet(s.SetMeasuringStatus(r));
        }
        case 0xFFFFFFFDu:
            if (!sizeFits(id, size, 2, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetPulseCount(le16(in)));
        case 0xFFFFFFFEu:
            if (!sizeFits(id, size, 2, kAny)) return kBadSize;
            return InterRet2ExternRet(s.SetThreshold(le16(in)));
        case 0xFFFFFFFFu:
            return MX_STATUS_OK;
        default:
            MX_LOG("id:0x%08X is not writable.\n", id);
            return kNotWritable;
    }
}

}  // namespace api
