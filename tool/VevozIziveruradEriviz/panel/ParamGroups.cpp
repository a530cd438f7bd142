/*
 * Holds the table that describes each parameter group: its name, read size, field layouts, display
 * style, message, and the Cam_Control_Single calls that read and write its record. The read and
 * write functions are template instantiations over member-function pointers. They adapt the
 * wrappers' differing signatures (nine doubles, a sensor index, a raw record, text) to one shape
 * that fills or takes a byte record. Static asserts tie each layout's byte count to the record
 * size constants. groupDesc indexes the table by group, readFields chooses between the read and
 * write layouts, and readGroupRecord seeds the selector bytes, runs the group's read and trims the
 * result.
 */
#include "ParamGroups.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Cam_Control_Single.h"

namespace paramtext {

namespace {

// Each run is a kind, a count of values, the bytes per value and the values' bounds. A layout's
// size is the sum of count times bytes, so u16(10) is 20 bytes.
constexpr FieldRun u8(int n = 1) {
    return {FieldKind::Int, n, 1, 0, 255};
}
constexpr FieldRun i8(int n = 1) {
    return {FieldKind::Int, n, 1, -128, 127};
}
constexpr FieldRun u16(int n = 1) {
    return {FieldKind::Int, n, 2, 0, 65535};
}
constexpr FieldRun i16(int n = 1) {
    return {FieldKind::Int, n, 2, -32768, 32767};
}
// Sixteen digits unless given; the sensitivity groups print their ninth value with 6.
constexpr FieldRun f32(int n, int digits = 16) {
    return {FieldKind::Real, n, 4, -FLT_MAX, FLT_MAX, digits};
}
constexpr FieldRun f64(int n) {
    return {FieldKind::Real, n, 8, -DBL_MAX, DBL_MAX};
}
constexpr FieldRun cutI8(int n) {
    return {FieldKind::CutReal, n, 1, -128, 127};
}
constexpr FieldRun selectorU8() {
    return {FieldKind::Selector, 1, 1, 0, 255};
}
// One-byte fields that readGroupRecord fills from the request's selectors; they carry no bounds.
constexpr FieldRun depthMode() {
    return {FieldKind::DepthMode, 1, 1};
}
constexpr FieldRun rangeIndex() {
    return {FieldKind::RangeIndex, 1, 1};
}
// One run of the given number of bytes, such as the six trailing bytes of an offset-temperature
// record.
constexpr FieldRun zero(int bytes) {
    return {FieldKind::Zero, 1, bytes};
}
constexpr FieldRun text() {
    return {FieldKind::Text, 1, kTextBufferSize};
}

// A record as the wrapper's type, zero-filled past the bytes given.
template <typename T>
T recordAs(const QByteArray& r) {
    // Copies at most the record's size: a short record leaves the rest zero and a long one is cut,
    // so a 2-byte record read as uint32_t keeps its upper two bytes zero.
    T v{};
    std::memcpy(&v, r.constData(), std::min<size_t>(sizeof v, static_cast<size_t>(r.size())));
    return v;
}

// The wrappers' array forms, over a record that holds the values back to back.
template <int (Cam_Control_Single::*Get)(int, double*)>
int readDoubles(Cam_Control_Single& c, int cam, char* r) {
    // Nine doubles, 72 bytes, are always copied into the record, even for groups that use fewer.
    // The zeroed array keeps unused values at 0, and the read buffer must hold 72 bytes.
    double v[9] = {};
    const int status = (c.*Get)(cam, v);
    std::memcpy(r, v, sizeof v);
    return status;
}
template <int (Cam_Control_Single::*Set)(int, const double*)>
int writeDoubles(Cam_Control_Single& c, int cam, const QByteArray& r) {
    // The record is read as nine doubles, zero past its end, so a 24-byte TransferMat record fills
    // the first three and the rest go as 0.
    return (c.*Set)(cam, recordAs<std::array<double, 9>>(r).data());
}
// Sensor is fixed per table row: 0 for the depth groups, 1 for the RGB ones.
template <int (Cam_Control_Single::*Get)(int, int, double*), int Sensor>
int readSensor(Cam_Control_Single& c, int cam, char* r) {
    double v[9] = {};
    const int status = (c.*Get)(cam, Sensor, v);
    std::memcpy(r, v, sizeof v);
    return status;
}
template <int (Cam_Control_Single::*Set)(int, int, const double*), int Sensor>
int writeSensor(Cam_Control_Single& c, int cam, const QByteArray& r) {
    return (c.*Set)(cam, Sensor, recordAs<std::array<double, 9>>(r).data());
}
// Status is int or bool depending on the wrapper; a bool comes back as 1 for true and 0 for false.
template <typename Status, Status (Cam_Control_Single::*Get)(int, void*)>
int readRecord(Cam_Control_Single& c, int cam, char* r) {
    return static_cast<int>((c.*Get)(cam, r));
}
template <typename Status, Status (Cam_Control_Single::*Set)(int, const void*)>
int writeRecord(Cam_Control_Single& c, int cam, const QByteArray& r) {
    return static_cast<int>((c.*Set)(cam, r.constData()));
}
template <int (Cam_Control_Single::*Get)(int, char*, int)>
int readText(Cam_Control_Single& c, int cam, char* r) {
    // The length is one byte short of the buffer, so the last byte of the zeroed buffer stays a
    // terminator.
    return (c.*Get)(cam, r, kTextBufferSize - 1);
}
template <int (Cam_Control_Single::*Set)(int, const char*, int)>
int writeText(Cam_Control_Single& c, int cam, const QByteArray& r) {
    // The length passed is the record's full size.
    return (c.*Set)(cam, r.constData(), r.size());
}

int readMaxDepth(Cam_Control_Single& c, int cam, char* r) {
    MxMeasuringRange m = {};
    // The incoming bytes, including the depth mode that readGroupRecord put in, reach getMaxDepth
    // as part of the request; the answer then overwrites the record.
    std::memcpy(&m, r, sizeof m);
    const int status = c.getMaxDepth(cam, &m);
    std::memcpy(r, &m, sizeof m);
    return status;
}
int writeMaxDepth(Cam_Control_Single& c, int cam, const QByteArray& r) {
    const MxMeasuringRange m = recordAs<MxMeasuringRange>(r);
    return c.setMaxDepth(cam, &m);
}
int readWorkMode(Cam_Control_Single& c, int cam, char* r) {
    // Unlike readMaxDepth, the record's incoming bytes are not passed in; the work mode is read
    // into a zeroed struct.
    WorkModeRecord w = {};
    const int status = c.getWorkMode(cam, &w);
    std::memcpy(r, &w, sizeof w);
    return status;
}
int writeWorkMode(Cam_Control_Single& c, int cam, const QByteArray& r) {
    return c.setWorkMode(cam, recordAs<WorkModeRecord>(r));
}
// The two groups whose wrappers take the record's low bytes as a value.
int writeIrS2(Cam_Control_Single& c, int cam, const QByteArray& r) {
    return c.setIrS2Enable(cam, recordAs<uint32_t>(r));
}
int writeGmmGain(Cam_Control_Single& c, int cam, const QByteArray& r) {
    return c.setGmmGain(cam, recordAs<uint32_t>(r));
}

using C = Cam_Control_Single;
using namespace camrecord;
// In the table below only PulseCount sets minNumbers, to 1; every other group passes kNoMin.
constexpr int kNoMin = 0;  // minNumbers: the layout's count is required

// In the order of the group list. readSize of the calibration groups is the doubles only (the
// wrapper adds the selector). One row a group, as the table of groups reads.
// clang-format off
constexpr ParamGroupDesc kGroups[] = {
    {DepthIntrinsic, "Depth Intrinsic", 72, {f64(9)}, {}, Shown::List, false, kNoMin, "Intrinsic is valid!",
     readSensor<&C::getIntrinsic, 0>, writeSensor<&C::setIntrinsic, 0>},
    {DepthDistortion, "Depth Distortion", 64, {f64(8)}, {}, Shown::List, false, kNoMin, "Distortion is valid!",
     readSensor<&C::getDistortion, 0>, writeSensor<&C::setDistortion, 0>},
    {RgbIntrinsic, "RGB Intrinsic", 72, {f64(9)}, {}, Shown::List, false, kNoMin, "Intrinsic is valid!",
     readSensor<&C::getIntrinsic, 1>, writeSensor<&C::setIntrinsic, 1>},
    {RgbDistortion, "RGB Distortion", 64, {f64(8)}, {}, Shown::List, false, kNoMin, "Distortion is valid!",
     readSensor<&C::getDistortion, 1>, writeSensor<&C::setDistortion, 1>},
    {RotationMat, "RotationMat", 72, {f64(9)}, {}, Shown::List, false, kNoMin, "Rotation is valid!",
     readDoubles<&C::getRotationMat>, writeDoubles<&C::setRotationMat>},
    {TransferMat, "TransferMat", 24, {f64(3)}, {}, Shown::List, false, kNoMin, "CameraTransfer is valid!",
     readDoubles<&C::getTransferMat>, writeDoubles<&C::setTransferMat>},
    {EMat, "EMat", 72, {f64(9)}, {}, Shown::List, false, kNoMin, "Rotation is valid!", readDoubles<&C::getEMat>,
     writeDoubles<&C::setEMat>},
    {FMat, "FMat", 72, {f64(9)}, {}, Shown::List, false, kNoMin, "Rotation is valid!", readDoubles<&C::getFMat>,
     writeDoubles<&C::setFMat>},
    {PulseCount, "PulseCount", kPulseCountRead, {u16(), depthMode(), rangeIndex(), u8()}, {u16(10)},
     Shown::PulseLines, false, 1, "PulseCount is valid!", readRecord<int, &C::getPulseCountRecord>,
     writeRecord<int, &C::setPulseCountRecord>},
    {OffSet, "OffSet", kOffSet, {depthMode(), rangeIndex(), i16(49)}, {}, Shown::List, true, kNoMin,
     "OffSet is valid!", readRecord<int, &C::getOffSet>, writeRecord<int, &C::setOffSet>},
    {HTP, "HTP", kHTP, {depthMode(), u16(18)}, {}, Shown::Hex, true, kNoMin, "HTP is valid!",
     readRecord<int, &C::getHTP>, writeRecord<int, &C::setHTP>},
    {MaxDepth, "MaxDepth", kMaxDepth, {depthMode(), u16(9)}, {}, Shown::List, true, kNoMin, "MaxDepth is valid!",
     readMaxDepth, writeMaxDepth},
    {SN, "SN", kTextBufferSize, {text()}, {}, Shown::List, false, kNoMin, "", readText<&C::getSN>,
     writeText<&C::setSN>},
    {FWVer, "FWVer", kTextBufferSize, {text()}, {}, Shown::List, false, kNoMin, "", readText<&C::getFWVer>,
     nullptr},
    {HMVer, "HMVer", kTextBufferSize, {text()}, {}, Shown::List, false, kNoMin, "", readText<&C::getHMVer>,
     nullptr},
    {PCBA, "PCBA", kTextBufferSize, {text()}, {}, Shown::List, false, kNoMin, "", readText<&C::getPCBA>,
     writeText<&C::setPCBA>},
    {WorkMode, "WorkMode", kWorkMode, {u8(5)}, {}, Shown::List, false, kNoMin, "LED is valid!", readWorkMode,
     writeWorkMode},
    {IrS2Enable, "IR_S2_Enable", kIrS2Read, {u8(2)}, {}, Shown::Tight, true, kNoMin, "IRS2 is valid!",
     readRecord<bool, &C::getIrS2Enable>, writeIrS2},
    {GmmGain, "GmmGain", kGmmGainRead, {u16(), u8()}, {u16()}, Shown::List, true, kNoMin, "IRS2 is valid!",
     readRecord<bool, &C::getGmmGain>, writeGmmGain},
    {GmmParams, "GmmParams", kGmmParams, {u16(12)}, {}, Shown::Hex, true, kNoMin, "GMMParams is valid!",
     readRecord<bool, &C::getGmmParams>, writeRecord<bool, &C::setGmmParams>},
    {AccSensitivity, "AccSensitivity", kSensitivity, {f32(8), f32(1, 6)}, {}, Shown::List, false, kNoMin,
     "AccSensitivity is valid!", readRecord<bool, &C::getAccSensitivity>,
     writeRecord<bool, &C::setAccSensitivity>},
    {GyroSensitivity, "GyroSensitivity", kSensitivity, {f32(8), f32(1, 6)}, {}, Shown::List, false, kNoMin,
     "GyroSensitivity is valid!", readRecord<bool, &C::getGyroSensitivity>,
     writeRecord<bool, &C::setGyroSensitivity>},
    {RegVal, "RegVal", 0, {}, {}, Shown::List, true, kNoMin, "", nullptr, nullptr},
    {AccOffsetTemp, "AccOffsetTemp", kOffsetTemp, {u8(), i8(4), zero(6)}, {}, Shown::List, false, kNoMin,
     "AccOffsetTemp is valid!", readRecord<bool, &C::getAccOffsetTemp>, writeRecord<bool, &C::setAccOffsetTemp>},
    {GyroOffsetTemp, "GyroOffsetTemp", kOffsetTemp, {u8(), cutI8(4), zero(6)}, {}, Shown::List, false, kNoMin,
     "AccOffsetTemp is valid!", readRecord<bool, &C::getGyroOffsetTemp>,
     writeRecord<bool, &C::setGyroOffsetTemp>},
    {AccOffset, "AccOffset", kSensorOffset, {u8(), selectorU8(), i8(), f32(3)}, {}, Shown::List, false, kNoMin,
     "AccOffsetTemp is valid!", readRecord<bool, &C::getAccOffset>, writeRecord<bool, &C::setAccOffset>},
    {GyroOffset, "GyroOffset", kSensorOffset, {u8(), selectorU8(), i8(), f32(3)}, {}, Shown::List, false, kNoMin,
     "AccOffsetTemp is valid!", readRecord<bool, &C::getGyroOffset>, writeRecord<bool, &C::setGyroOffset>},
    {LD, "LD", kLD, {u8(2)}, {}, Shown::List, false, kNoMin, "LED is valid!", readRecord<int, &C::getLD>,
     writeRecord<int, &C::setLD>},
    {TAL, "TAL", kTAL, {u8(2)}, {}, Shown::List, false, kNoMin, "LED is valid!", readRecord<int, &C::getTAL>,
     writeRecord<int, &C::setTAL>},
    {FlashType, "FlashType", kTextBufferSize, {text()}, {}, Shown::List, false, kNoMin, "",
     readText<&C::getFlashType>, nullptr},
};
// clang-format on
static_assert(sizeof kGroups / sizeof kGroups[0] == GroupCount, "one descriptor per list item");
// Each layout must sum to its wrapper's record size, so a field added without changing the
// constant fails to build. PulseCount writes 5 bytes (2 + 1 + 1 + 1) and reads 20 (ten uint16).
static_assert(layoutBytes(kGroups[PulseCount].layout) == kPulseCountWrite, "pulse-count write record");
static_assert(layoutBytes(kGroups[PulseCount].readLayout) == kPulseCountRead, "pulse-count read record");
// OffSet holds a depth mode, a range index and 49 int16 values: 1 + 1 + 98 = 100 bytes.
static_assert(layoutBytes(kGroups[OffSet].layout) == kOffSet, "offset record");
// HTP holds a depth-mode byte and 18 uint16 values: 37 bytes.
static_assert(layoutBytes(kGroups[HTP].layout) == kHTP, "HTP record");
static_assert(layoutBytes(kGroups[MaxDepth].layout) == kMaxDepth, "measuring-range record");
static_assert(layoutBytes(kGroups[WorkMode].layout) == kWorkMode, "work-mode record");
static_assert(layoutBytes(kGroups[IrS2Enable].layout) == kIrS2Write, "IR S2 record");
// GmmGain writes 3 bytes (a uint16 and a byte) but reads only the uint16's 2.
static_assert(layoutBytes(kGroups[GmmGain].layout) == kGmmGainWrite, "GMM gain write record");
static_assert(layoutBytes(kGroups[GmmGain].readLayout) == kGmmGainRead, "GMM gain read record");
static_assert(layoutBytes(kGroups[GmmParams].layout) == kGmmParams, "GMM parameter record");
static_assert(layoutBytes(kGroups[AccSensitivity].layout) == kSensitivity, "sensitivity record");
static_assert(layoutBytes(kGroups[AccOffsetTemp].layout) == kOffsetTemp, "offset-temperature record");
static_assert(layoutBytes(kGroups[GyroOffsetTemp].layout) == kOffsetTemp, "offset-temperature record");
// A sensor offset holds three single bytes and three floats: 3 + 12 = 15 bytes.
static_assert(layoutBytes(kGroups[AccOffset].layout) == kSensorOffset, "sensor offset record");
static_assert(layoutBytes(kGroups[LD].layout) == kLD, "LD record");
static_assert(layoutBytes(kGroups[TAL].layout) == kTAL, "TAL record");
// Nine doubles are 72 bytes; the calibration record is 4 bytes more, the room the wrapper uses for
// its selector.
static_assert(layoutBytes(kGroups[RotationMat].layout) + 4 == kCalibration, "calibration record");

}  // namespace

// The table is indexed by the group's value, so its rows must stay in the enum's order; the static
// assert above checks only their count. Out-of-range groups and RegVal, which has no read or
// write, give nullptr.
const ParamGroupDesc* groupDesc(ParamGroup group) {
    if (group < 0 || group >= GroupCount || group == RegVal) return nullptr;
    return &kGroups[group];
}

const Layout& readFields(const ParamGroupDesc& desc) {
    // A read layout whose first run has kind None means the group reads the same fields it writes.
    return desc.readLayout[0].kind != FieldKind::None ? desc.readLayout : desc.layout;
}

// Counts the values of the write layout's typed runs, not the read layout's.
int numberCount(const ParamGroupDesc& desc) {
    int n = 0;
    for (const FieldRun& f : desc.layout)
        if (isTyped(f.kind)) n += f.count;
    return n;
}

RecordRead readGroupRecord(Cam_Control_Single& camera, int cam, ParamGroup group, const ReadSelectors& sel) {
    RecordRead out;
    const ParamGroupDesc* desc = groupDesc(group);
    // An unknown group returns the default RecordRead without touching the camera.
    if (!desc) return out;
    // Zeroed, so bytes the wrapper leaves alone read as 0 and text stays terminated.
    QByteArray b(kReadBufferSize, '\0');
    int offset = 0;
    for (const FieldRun& f : readFields(*desc)) {
        // Selector bytes land at their run's offset. For OffSet, the depth mode goes to byte 0 and
        // the range index to byte 1; for AccOffset, the selector goes to byte 1, after its first
        // byte.
        if (f.kind == FieldKind::DepthMode) b[offset] = static_cast<char>(sel.depthMode);
        if (f.kind == FieldKind::RangeIndex) b[offset] = static_cast<char>(sel.rangeIndex);
        // Only the selector's low byte is kept, so 0x101 becomes 1.
        if (f.kind == FieldKind::Selector) b[offset] = static_cast<char>(sel.selector & 0xFF);
        offset += f.count * f.width;
    }
    // The read fills the buffer in place, writing over the seeded selector bytes wherever the
    // wrapper writes them.
    out.status = desc->read(camera, cam, b.data());
    // Cut to readSize, so TransferMat keeps 24 bytes even though readDoubles wrote 72.
    out.record = b.left(desc->readSize);
    return out;
}

}  // namespace paramtext
