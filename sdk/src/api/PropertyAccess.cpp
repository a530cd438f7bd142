/*
 * Reads and writes device properties by public id through one table. Each row gives the buffer
 * room a get needs, whether that room is reported back as the size, the getter, the payload sizes
 * a set takes, and the setter. getProperty and setProperty find the row and check the size before
 * touching the buffer, then call the row's function. Small templates adapt session methods of
 * different shapes (bytes, whole records, one- or two-byte values, lists, calibration selectors)
 * to those two function types and map session results to public status codes.
 */
#include "PropertyAccess.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "StatusCodes.h"
#include "device/LogCustom.h"
#include "morvex_api.h"
#include "session/BaseSession.h"

namespace api {
namespace {

using S = BaseSession;

constexpr int kNotReadable = MX_STATUS_PROPERTY_NOT_READABLE;
constexpr int kNotWritable = MX_STATUS_PROPERTY_NOT_WRITABLE;
constexpr int kBadSize = MX_STATUS_INVALID_SIZE;

// Calibration selectors and the doubles each one carries.
enum Selector : uint32_t {
    // A calibration record's first four bytes, read little-endian, are one of these values and
    // index kCalibration directly, so this order must match that array's order.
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

// As setMax it accepts any payload of at least setMin bytes; the fixed-size setters read only the
// bytes they need and ignore the rest.
constexpr int32_t kAny = 0x7FFFFFFF;

// Builds the value from single bytes, so the result depends on neither the machine's byte order
// nor the payload's alignment.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// One calibration value: read into, or written from, the 72-byte payload.
struct CalibrationAccess {
    // Both functions work on the bytes that follow the record's four selector bytes.
    int (*get)(BaseSession&, uint8_t* payload);
    int (*set)(BaseSession&, const uint8_t* payload);
};

// get copies the value into the payload only when the session returns 0, so a failed read leaves
// the payload zeroed. set copies the payload into a local Value first, so an unaligned payload is
// fine.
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

// Works as PlainValue does, but the sensor number is fixed at compile time and passed first to the
// session.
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
using Intrinsic = SensorValue<Matrix3x3, Sensor, &S::GetCameraIntrinsic, &S::SetCameraIntrinsic>;
template <int32_t Sensor>
using Distortion =
    SensorValue<DistortionCoefficients, Sensor, &S::GetCameraDistortion, &S::SetCameraDistortion>;

// Indexed by Selector, in its order.
constexpr CalibrationAccess kCalibration[] = {
    Intrinsic<kLensDepth>::access,
    Distortion<kLensDepth>::access,
    Intrinsic<kLensColour>::access,
    Distortion<kLensColour>::access,
    PlainValue<Matrix3x3, &S::GetCameraRotation, &S::SetCameraRotation>::access,
    PlainValue<TransferVector, &S::GetCameraTransfer, &S::SetCameraTransfer>::access,
    PlainValue<Matrix3x3, &S::GetCameraE, &S::SetCameraE>::access,
    PlainValue<Matrix3x3, &S::GetCameraF, &S::SetCameraF>::access,
};
// Stops a selector added to the enum without a matching entry from building.
static_assert(std::size(kCalibration) == kMatrixF + 1, "one entry per selector");

// Bytes 02 00 00 00 select kColourIntrinsic. A selector past kMatrixF gives null.
const CalibrationAccess* calibrationOf(const uint8_t* record) {
    const uint32_t selector = le32(record);
    if (selector < std::size(kCalibration)) return &kCalibration[selector];
    MX_LOG("CameraParams is invalid!\n");
    return nullptr;
}

// Everything after the selector is cleared first, so bytes a smaller value leaves unfilled come
// back as zeros. The selector bytes stay as the caller wrote them; getProperty has already checked
// that the buffer holds kCalibrationBytes.
int getCalibration(BaseSession& s, uint32_t, uint8_t* out, int32_t) {
    uint8_t* payload = out + 4;
    std::memset(payload, 0, kCalibrationBytes - 4);
    const CalibrationAccess* access = calibrationOf(out);
    return access != nullptr ? InterRet2ExternRet(access->get(s, payload)) : MX_STATUS_OK;
}

int setCalibration(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    const CalibrationAccess* access = calibrationOf(in);
    return access != nullptr ? InterRet2ExternRet(access->set(s, in + 4)) : MX_STATUS_OK;
}

// --- gets: each writes into the caller's buffer, whose room the table has checked ---------------

// The protocol property behind a public id: the device properties 11 to 19 in their order, and the
// TAL delay.
constexpr uint32_t kPropDeviceFirst = 0x0E000011;
// The TAL delay id passes through unchanged. Every other id is counted from MxPropertyUpgradeFlag:
// the upgrade flag maps to kPropDeviceFirst, and the id two after it maps to kPropDeviceFirst + 2.
uint32_t protocolPropertyOf(uint32_t id) {
    return id == kPropTalDelay ? id : kPropDeviceFirst + (id - MxPropertyUpgradeFlag);
}

// Bytes or text, as much as the caller's buffer holds.
template <int (BaseSession::*Get)(uint8_t*, int32_t)>
int readBytes(BaseSession& s, uint32_t, uint8_t* out, int32_t room) {
    // The session fills at most room bytes, which is the caller's own size (at least 1 for these
    // rows).
    return InterRet2ExternRet((s.*Get)(out, room));
}

// A record written whole on success. Seed puts the caller's selector bytes into the record first.
template <typename Record>
void noSeed(Record&, const uint8_t*) {}

// The record starts value-initialised and Seed copies in the selector bytes the session uses to
// choose what to read. The record goes out whole, and only on success; getProperty has checked
// that room holds it.
template <typename Record, int (BaseSession::*Get)(Record*),
          void (*Seed)(Record&, const uint8_t*) = noSeed<Record>>
int readRecord(BaseSession& s, uint32_t, uint8_t* out, int32_t) {
    Record record{};
    Seed(record, out);
    const int rc = (s.*Get)(&record);
    if (rc == 0) std::memcpy(out, &record, sizeof record);
    return InterRet2ExternRet(rc);
}

// The selector is taken from the caller's buffer before that buffer is overwritten, since the same
// buffer carries the request and receives the answer.
void seedHtp(HtpRecord& r, const uint8_t* in) {
    r.selector = in[0];
}
void seedOffset(OffsetRecord& r, const uint8_t* in) {
    r.selector0 = in[0];
    r.selector1 = in[1];
}
void seedRangeGroup(MxMeasuringRange& r, const uint8_t* in) {
    r.rangeGroup = in[0];
}
void seedImuOffset(ImuOffset& r, const uint8_t* in) {
    // Only byte 1 of the caller's buffer is taken, into head[1].
    r.head[1] = in[1];
}
// The colour lens: the kind byte is not taken from the caller.
void seedColourLens(LensRecord& r, const uint8_t*) {
    r.type = 2;
}

// The data-mode or depth-range list: read whole, then handed out only when it fits the caller's
// buffer. Byte 0 of the caller's buffer is the list's selector.
template <uint32_t List>
int readList(BaseSession& s, uint32_t id, uint8_t* out, int32_t room) {
    // The list is read into a local buffer sized for the longest list, so the session never writes
    // past a short caller buffer. Byte 1 is the entry count.
    uint8_t list[2 + kMaxListEntries + 2] = {};
    list[0] = out[0];
    int32_t listRoom = sizeof list;
    const int rc = s.GetProperty(List, list, &listRoom);
    if (rc != 0) return InterRet2ExternRet(rc);
    // Five entries need 7 bytes, so a room of 6 gets kBadSize and nothing is copied.
    const int32_t bytes = 2 + list[1];
    if (bytes > room) {
        MX_LOG("id:0x%08X list of %d entries does not fit %d bytes.\n", id, list[1], room);
        return kBadSize;
    }
    std::memcpy(out, list, static_cast<std::size_t>(bytes));
    return MX_STATUS_OK;
}

int readProtocolProperty(BaseSession& s, uint32_t id, uint8_t* out, int32_t room) {
    // The session may change n, but the caller's size is never updated from it, because
    // getProperty reports a size only for fixed rows.
    int32_t n = room;
    return InterRet2ExternRet(s.GetProperty(protocolPropertyOf(id), out, &n));
}

int readFrameRecord(BaseSession& s, uint32_t, uint8_t* out, int32_t) {
    // The header is read through GetProperty with 42 as its size, turned into the public MxFrame
    // layout and copied into out, which getProperty has checked holds an MxFrame.
    Frame header;
    header.clear();
    int32_t headerSize = 42;
    const int rc = s.GetProperty(kPropFrameRecord, &header, &headerSize);
    const MxFrame frame = header.toPublic();
    std::memcpy(out, &frame, sizeof frame);
    return InterRet2ExternRet(rc);
}

// Parts of the GMM record: bytes 0 and 27, the gain at bytes 1-2, the table at bytes 3-26.
int readGmmSwitches(BaseSession& s, uint32_t, uint8_t* out, int32_t) {
    // Each GMM get fetches the whole record and hands out only its own part; out is written only
    // when the session returns 0.
    GmmReply r{};
    const int rc = s.GetGMM(&r);
    if (rc == 0) {
        out[0] = r.data[0];
        out[1] = r.data[27];
    }
    return InterRet2ExternRet(rc);
}
int readGmmGain(BaseSession& s, uint32_t, uint8_t* out, int32_t) {
    GmmReply r{};
    const int rc = s.GetGMM(&r);
    if (rc == 0) std::memcpy(out, r.data + 1, 2);
    return InterRet2ExternRet(rc);
}
int readGmmTable(BaseSession& s, uint32_t, uint8_t* out, int32_t) {
    GmmReply r{};
    const int rc = s.GetGMM(&r);
    if (rc == 0) std::memcpy(out, r.data + 3, sizeof(GmmRecord));
    return InterRet2ExternRet(rc);
}

int readPulseTime(BaseSession& s, uint32_t, uint8_t* out, int32_t) {
    // The scaled count comes from a call without a status, so this get always reports OK.
    const float scaled = s.GetPulseCountScaled();
    std::memcpy(out, &scaled, sizeof scaled);
    return MX_STATUS_OK;
}

// --- sets: each takes a payload whose size the table has checked ---------------------------------

template <int (BaseSession::*Set)(const uint8_t*, int32_t)>
int writeBytes(BaseSession& s, uint32_t, const uint8_t* in, int32_t size) {
    return InterRet2ExternRet((s.*Set)(in, size));
}

// A record from the payload's first bytes. Without Reported the camera's answer is not reported.
template <typename Record, int (BaseSession::*Set)(const Record*), bool Reported = true>
int writeRecord(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    // Copies sizeof Record bytes from the payload's start; setMin in the table ensures that many
    // are present. With Reported false the session's result is dropped and the caller gets OK.
    Record record;
    std::memcpy(&record, in, sizeof record);
    const int rc = (s.*Set)(&record);
    return Reported ? InterRet2ExternRet(rc) : MX_STATUS_OK;
}

// A small value: the payload's first one or two bytes (little-endian).
template <typename Value, int (BaseSession::*Set)(Value)>
int writeValue(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    // One-byte values take in[0]. Two-byte values are read little-endian, so bytes 34 12 give
    // 0x1234.
    if constexpr (sizeof(Value) == 1) {
        return InterRet2ExternRet((s.*Set)(in[0]));
    } else {
        return InterRet2ExternRet((s.*Set)(le16(in)));
    }
}

// A list's own count must fit the payload.
template <uint32_t List>
int writeList(BaseSession& s, uint32_t id, const uint8_t* in, int32_t size) {
    // The size must be at least 2 plus the count in in[1]: a count of 3 needs 5 bytes, so a
    // payload claiming more entries than it carries fails. in[1] exists because setMin is 2.
    if (!sizeFits(id, size, 2 + in[1], 2 + kMaxListEntries)) return kBadSize;
    return InterRet2ExternRet(s.SetProperty(List, in, size));
}

int writeProtocolProperty(BaseSession& s, uint32_t id, const uint8_t* in, int32_t size) {
    return InterRet2ExternRet(s.SetProperty(protocolPropertyOf(id), in, size));
}

int writeWorkMode(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    // Bytes 0-3 are the mode as a little-endian 32-bit value and byte 4 is the second argument;
    // setMin 5 ensures byte 4 is there.
    return InterRet2ExternRet(s.SetWorkMode(static_cast<int32_t>(le32(in)), in[4]));
}

int writeGmmGain(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    // Bytes 0-1 are the gain, little-endian, and byte 2 is the second argument; setMin 3 ensures
    // it is there.
    return InterRet2ExternRet(s.SetGMMGain(le16(in), in[2]));
}

int writeGmmTable(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    GmmRecord r;
    std::memcpy(&r, in, sizeof r);
    return InterRet2ExternRet(s.SetGMM(r));
}

int writeImuDataMode(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    // Four bytes are read but only the low byte is passed on: 02 00 00 00 and 02 01 00 00 both
    // give 2.
    return InterRet2ExternRet(s.SetImuDataMode(static_cast<uint8_t>(le32(in))));
}

// The pulse-count record's first size bytes; the rest zero.
int writePulseCountConfig(BaseSession& s, uint32_t, const uint8_t* in, int32_t size) {
    // The table keeps size between 3 and sizeof(PulseCountRecord), so the copy stays inside the
    // record; a short payload leaves the remaining fields zero.
    PulseCountRecord r{};
    std::memcpy(&r, in, static_cast<std::size_t>(size));
    return InterRet2ExternRet(s.SetPulseCountConfig(r));
}

int writeMeasuringStatus(BaseSession& s, uint32_t, const uint8_t* in, int32_t) {
    // The table fixes the payload at sizeof(MeasuringStatusRequest); its first two bytes are the
    // request.
    const MeasuringStatusRequest r{in[0], in[1]};
    return InterRet2ExternRet(s.SetMeasuringStatus(r));
}

int writeNothing(BaseSession&, uint32_t, const uint8_t*, int32_t) {
    return MX_STATUS_OK;
}

// --- the table -----------------------------------------------------------------------------------

using Get = int (*)(BaseSession& s, uint32_t id, uint8_t* out, int32_t room);
using Set = int (*)(BaseSession& s, uint32_t id, const uint8_t* in, int32_t size);

// A null get or set marks that direction as unsupported, and getProperty or setProperty refuses it
// before any size check.
struct Property {
    uint32_t id;
    // The room the caller's buffer needs for a get. A fixed record is written whole and its size
    // reported back (also when the room is too small); the other records leave the size as it came.
    int32_t getRoom;
    // When set, getProperty writes getRoom back into the caller's size.
    bool fixed;
    Get get;  // null: not readable
    // The payload sizes a set takes.
    int32_t setMin;
    int32_t setMax;
    Set set;  // null: not writable
};

constexpr uint32_t idOf(MxPropertyId id) {
    return static_cast<uint32_t>(id);
}

// With kAny as the maximum, sizeFits accepts every int32 size, so the no-operation set never
// fails.
constexpr int32_t kAnySize = INT32_MIN;  // with kAny: every size, negative ones too
constexpr bool kFixed = true;
constexpr bool kSized = false;

template <typename T>
constexpr int32_t bytesOf() {
    return static_cast<int32_t>(sizeof(T));
}

// Every property id: the room a get needs (a fixed record reports it as the size), the get, the
// payload sizes a set takes, the set. An id missing here, or without a get or a set, is not
// readable or not writable.
constexpr Property kProperties[] = {
    {idOf(MxPropertySerialNumber), 1, kSized, readBytes<&S::GetSN>, 0, kMaxPropertyText,
     writeBytes<&S::SetSN>},
    {idOf(MxPropertyFirmwareVersion), 1, kSized, readBytes<&S::GetFWVer>, 0, 0, nullptr},
    {idOf(MxPropertyHardwareVersion), 1, kSized, readBytes<&S::GetHWVer>, 0, 0, nullptr},
    {idOf(MxPropertyDataMode), 0, kSized, nullptr, 1, 1, writeValue<uint8_t, &S::SetDataMode>},
    {idOf(MxPropertyDataModeList), 2, kSized, readList<kPropOutModeList>, 2, 2 + kMaxListEntries,
     writeList<kPropOutModeList>},
    {idOf(MxPropertyDepthRangeList), 2, kSized, readList<kPropDepthRangeList>, 2, 2 + kMaxListEntries,
     writeList<kPropDepthRangeList>},
    {idOf(MxPropertyUpgradeFlag), 1, kSized, readProtocolProperty, 0, kMaxPropertyText,
     writeProtocolProperty},
    {idOf(MxPropertyDeviceSN), 1, kSized, readProtocolProperty, 0, kMaxPropertyText, writeProtocolProperty},
    {idOf(MxPropertyMACAddress), 1, kSized, readProtocolProperty, 0, kMaxPropertyText, writeProtocolProperty},
    {idOf(MxPropertySoftwareVersion), 1, kSized, readProtocolProperty, 0, kMaxPropertyText,
     writeProtocolProperty},
    {idOf(MxPropertyIPAddress), 1, kSized, readProtocolProperty, 0, kMaxPropertyText, writeProtocolProperty},
    {idOf(MxPropertySubnetMask), 1, kSized, readProtocolProperty, 0, kMaxPropertyText, writeProtocolProperty},
    {idOf(MxPropertyDSPStatus), bytesOf<DspStatusRecord>(), kSized, readProtocolProperty,
     bytesOf<DspStatusRecord>(), bytesOf<DspStatusRecord>(), writeProtocolProperty},
    {idOf(MxPropertyDevice18), 1, kSized, readProtocolProperty, 0, 0, nullptr},
    {idOf(MxPropertyDevice19), 1, kSized, readProtocolProperty, bytesOf<UpgradeStateRecord>(),
     bytesOf<UpgradeStateRecord>(), writeProtocolProperty},
    {idOf(MxPropertyPrivateFrame), bytesOf<MxFrame>(), kSized, readFrameRecord, 0, 0, nullptr},
    {idOf(MxPropertyPrivateTALDelay), bytesOf<TalDelayRecord>(), kSized, readProtocolProperty,
     bytesOf<TalDelayRecord>(), bytesOf<TalDelayRecord>(), writeProtocolProperty},
    {idOf(MxPropertyPrivateHTP), bytesOf<HtpRecord>(), kFixed, readRecord<HtpRecord, &S::GetHTP, seedHtp>,
     bytesOf<HtpRecord>(), bytesOf<HtpRecord>(), writeRecord<HtpRecord, &S::SetHTP>},
    {idOf(MxPropertyPrivateOffset), bytesOf<OffsetRecord>(), kFixed,
     readRecord<OffsetRecord, &S::GetOffSet, seedOffset>, bytesOf<OffsetRecord>(), bytesOf<OffsetRecord>(),
     writeRecord<OffsetRecord, &S::SetOffSet>},
    {idOf(MxPropertyPrivateMeasuringRange), bytesOf<MxMeasuringRange>(), kFixed,
     readRecord<MxMeasuringRange, &S::GetCameraMeasuringRange, seedRangeGroup>, bytesOf<MxMeasuringRange>(),
     bytesOf<MxMeasuringRange>(), writeRecord<MxMeasuringRange, &S::SetMeasuringRange>},
    {idOf(MxPropertyPrivateCalibration), kCalibrationBytes, kFixed, getCalibration, kCalibrationBytes,
     kCalibrationBytes, setCalibration},
    {idOf(MxPropertyPrivateDataMode), 1, kFixed, readRecord<uint8_t, &S::GetDataMode>, 1, 1,
     writeValue<uint8_t, &S::SetDataMode>},
    {idOf(MxPropertyPrivateLDEnable), 2, kFixed, readRecord<uint16_t, &S::GetLDEnable>, 2, 2,
     writeValue<uint16_t, &S::SetLDEnable>},
    {idOf(MxPropertyPrivateISAEnable), 1, kFixed, readRecord<uint8_t, &S::GetISAEnable>, 1, 1,
     writeValue<uint8_t, &S::SetISAEnable>},
    {idOf(MxPropertyPrivateTALEnable), 2, kFixed, readRecord<uint16_t, &S::GetTALEnable>, 2, 2,
     writeValue<uint16_t, &S::SetTALEnable>},
    {idOf(MxPropertyPrivatePCBA), 1, kSized, readBytes<&S::GetPCBA>, 0, kMaxPropertyText,
     writeBytes<&S::SetPCBA>},
    {idOf(MxPropertyPrivateWorkMode), bytesOf<WorkModeRecord>(), kFixed,
     readRecord<WorkModeRecord, &S::GetWorkMode>, 5, kAny, writeWorkMode},
    {idOf(MxPropertyPrivateIRS2), 2, kFixed, readGmmSwitches, 2, kAny,
     writeValue<uint16_t, &S::SetIRS2Enable>},
    {idOf(MxPropertyPrivateGMMGain), 2, kFixed, readGmmGain, 3, kAny, writeGmmGain},
    {idOf(MxPropertyPrivateGMM), bytesOf<GmmRecord>(), kFixed, readGmmTable, bytesOf<GmmRecord>(), kAny,
     writeGmmTable},
    // The camera's answer to a sensitivity set of the accelerometer is not reported.
    {idOf(MxPropertyPrivateACCSensitivity), bytesOf<ImuSensitivity>(), kFixed,
     readRecord<ImuSensitivity, &S::GetACCSensitivity>, bytesOf<ImuSensitivity>(), kAny,
     writeRecord<ImuSensitivity, &S::SetACCSensitivity, false>},
    {idOf(MxPropertyPrivateGyroSensitivity), bytesOf<ImuSensitivity>(), kFixed,
     readRecord<ImuSensitivity, &S::GetGyroSensitivity>, bytesOf<ImuSensitivity>(), kAny,
     writeRecord<ImuSensitivity, &S::SetGyroSensitivity>},
    {idOf(MxPropertyPrivateImuDataMode), 0, kSized, nullptr, 4, kAny, writeImuDataMode},
    {idOf(MxPropertyPrivatePulseTime), bytesOf<float>(), kFixed, readPulseTime, 0, 0, nullptr},
    {idOf(MxPropertyPrivateLens), bytesOf<LensRecord>(), kSized,
     readRecord<LensRecord, &S::GetLens, seedColourLens>, bytesOf<LensRecord>(), bytesOf<LensRecord>(),
     writeRecord<LensRecord, &S::SetLens>},
    {idOf(MxPropertyPrivatePulseCountConfig), bytesOf<PulseCountReply>(), kSized,
     readRecord<PulseCountReply, &S::GetPulseCountConfig>, 3, bytesOf<PulseCountRecord>(),
     writePulseCountConfig},
    {idOf(MxPropertyPrivateACCOffset), bytesOf<ImuOffset>(), kFixed,
     readRecord<ImuOffset, &S::GetACCOffset, seedImuOffset>, bytesOf<ImuOffset>(), kAny,
     writeRecord<ImuOffset, &S::SetACCOffset>},
    {idOf(MxPropertyPrivateGyroOffset), bytesOf<ImuOffset>(), kFixed,
     readRecord<ImuOffset, &S::GetGyroOffset, seedImuOffset>, bytesOf<ImuOffset>(), kAny,
     writeRecord<ImuOffset, &S::SetGyroOffset>},
    {idOf(MxPropertyPrivateACCOffsetTemp), bytesOf<ImuOffsetTemp>(), kFixed,
     readRecord<ImuOffsetTemp, &S::GetACCOffsetTemp>, bytesOf<ImuOffsetTemp>(), kAny,
     writeRecord<ImuOffsetTemp, &S::SetACCOffsetTemp>},
    // The camera's answer to a temperature-offset set of the gyroscope is not reported.
    {idOf(MxPropertyPrivateGyroOffsetTemp), bytesOf<ImuOffsetTemp>(), kFixed,
     readRecord<ImuOffsetTemp, &S::GetGyroOffsetTemp>, bytesOf<ImuOffsetTemp>(), kAny,
     writeRecord<ImuOffsetTemp, &S::SetGyroOffsetTemp, false>},
    {idOf(MxPropertyPrivateFlashType), 1, kSized, readBytes<&S::GetFlashType>, 0, 0, nullptr},
    {idOf(MxPropertyPrivateMeasuringStatus), bytesOf<MeasuringStatusAnswer>(), kSized,
     readRecord<MeasuringStatusAnswer, &S::GetMeasuringStatus>, bytesOf<MeasuringStatusRequest>(),
     bytesOf<MeasuringStatusRequest>(), writeMeasuringStatus},
    {idOf(MxPropertyPulseCount), 2, kFixed, readRecord<uint16_t, &S::GetPulseCount>, 2, kAny,
     writeValue<uint16_t, &S::SetPulseCount>},
    {idOf(MxPropertyThreshold), 0, kSized, nullptr, 2, kAny, writeValue<uint16_t, &S::SetThreshold>},
    {idOf(MxPropertyNoOperation), 0, kSized, nullptr, kAnySize, kAny, writeNothing},
};

// The search is linear and the first row with the id wins, so a later duplicate row is never used.
const Property* propertyOf(uint32_t id) {
    for (const Property& p : kProperties)
        if (p.id == id) return &p;
    return nullptr;
}

}  // namespace

// size must not be null: on entry it holds the caller's room.
int getProperty(BaseSession& s, uint32_t id, void* buffer, int32_t* size) {
    const Property* p = propertyOf(id);
    if (p == nullptr || p->get == nullptr) {
        MX_LOG("id:0x%08X is not readable.\n", id);
        return kNotReadable;
    }
    // The room is checked before any byte of the buffer is read or written.
    const int32_t room = *size;
    // A fixed row writes its needed size back even on failure, so a caller can learn it by asking
    // with room 0. MxPropertyPrivateLDEnable with room 1 returns kBadSize and size 2, while sized
    // rows leave *size alone.
    if (!roomFits(id, room, p->getRoom)) {
        if (p->fixed) *size = p->getRoom;
        return kBadSize;
    }
    const int rc = p->get(s, id, static_cast<uint8_t*>(buffer), room);
    // The size is reported as getRoom whether or not the get succeeded.
    if (p->fixed) *size = p->getRoom;
    return rc;
}

// The payload is read only after the size check. For kAny rows every size from setMin upward
// passes: 10 bytes pass for the work mode, which uses only the first 5.
int setProperty(BaseSession& s, uint32_t id, const void* buffer, int32_t size) {
    const Property* p = propertyOf(id);
    if (p == nullptr || p->set == nullptr) {
        MX_LOG("id:0x%08X is not writable.\n", id);
        return kNotWritable;
    }
    if (!sizeFits(id, size, p->setMin, p->setMax)) return kBadSize;
    return p->set(s, id, static_cast<const uint8_t*>(buffer), size);
}

}  // namespace api
