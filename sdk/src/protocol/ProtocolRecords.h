// Records that the camera command operations take or fill. Packed, little-endian on the wire.
#pragma once

#include <cstdint>

#include "morvex_api.h"

#pragma pack(push, 1)

// IR S2 switch, passed by value.
struct IRS2Switch {
    uint8_t enable;
    uint8_t selector;
    uint8_t unused[2];
};

// Pulse count with three bytes the session fills and the camera interprets.
struct PulseCountRecord {
    uint16_t pulseCount;
    uint8_t extra[3];
};

struct WorkModeRecord {
    uint8_t workMode;
    uint8_t switches[4];
};

struct LensRecord {
    uint8_t type;
    uint8_t state;
    uint16_t width;
    uint16_t height;
    uint8_t fps;
    uint8_t encodeType;
};

struct OffsetRecord {
    uint8_t selector0;
    uint8_t selector1;
    uint8_t data[96];
    uint16_t finalValue;
};

struct HtpRecord {
    uint8_t selector;
    uint8_t data[36];
};

struct GmmRecord {
    uint8_t data[24];
};

// What GetGMM reads: byte 0 IR S2 enable, bytes 1-2 gain, the camera's other bytes after.
struct GmmReply {
    uint8_t data[28];
};

// What GetPulseCount reads: the pulse count at bytes 0-1.
struct PulseCountReply {
    uint8_t data[20];
};

struct MeasuringStatusRequest {
    uint8_t item;
    uint8_t value;  // 0 or 1
};

struct MeasuringStatusAnswer {
    uint8_t flags[10];
};

struct ImuSensitivity {
    float values[9];
};

struct ImuOffset {
    uint8_t head[3];  // head[1] selects the record on the camera
    float values[3];
};

struct ImuOffsetTemp {
    uint8_t values[11];
};

// Protocol property 0x0E000017.
struct DspStatusRecord {
    uint8_t option;
    int32_t dspConfig;  // 0 to 8
    uint8_t enable;
};

// Protocol property 0x0E000004.
struct TalDelayRecord {
    uint8_t selector;
    uint8_t values[10];
};

// Protocol property 0x0E000000: the shape of MxMeasuringRange.
struct RangeOffsetRecord {
    uint8_t group;
    uint16_t values[9];
};

// Head of the mode-list records of protocol properties 0x0E000001 and 0x0E000002; count
// entries of one byte follow.
struct ModeListHead {
    uint8_t selector;
    uint8_t count;
};

// The upgrade state, one layout both ways: the camera state (a set sends its low byte as the
// state to enter), then two values (a set's checksum and image size; a get's progress value and
// a third value of the camera), all little-endian.
struct UpgradeStateRecord {
    int32_t state;
    int32_t value1;
    int32_t value2;
};

#pragma pack(pop)

static_assert(sizeof(IRS2Switch) == 4, "IRS2Switch layout");
static_assert(sizeof(PulseCountRecord) == 5, "PulseCountRecord layout");
static_assert(sizeof(WorkModeRecord) == 5, "WorkModeRecord layout");
static_assert(sizeof(LensRecord) == 8, "LensRecord layout");
static_assert(sizeof(OffsetRecord) == 100, "OffsetRecord layout");
static_assert(sizeof(HtpRecord) == 37, "HtpRecord layout");
static_assert(sizeof(MeasuringStatusAnswer) == 10, "MeasuringStatusAnswer layout");
static_assert(sizeof(ImuSensitivity) == 36, "ImuSensitivity layout");
static_assert(sizeof(ImuOffset) == 15, "ImuOffset layout");
static_assert(sizeof(ImuOffsetTemp) == 11, "ImuOffsetTemp layout");
static_assert(sizeof(DspStatusRecord) == 6, "DspStatusRecord layout");
static_assert(sizeof(TalDelayRecord) == 11, "TalDelayRecord layout");
static_assert(sizeof(RangeOffsetRecord) == 19, "RangeOffsetRecord layout");
static_assert(sizeof(UpgradeStateRecord) == 12, "UpgradeStateRecord layout");

// Calibration values of the camera pair.
struct Matrix3x3 {
    double m[9];
};
struct DistortionCoefficients {
    double c[8];
};
struct TransferVector {
    double t[3];
};

// Sensor numbers of the intrinsic and distortion operations.
enum LensId : int32_t { kLensDepth = 1, kLensColour = 2 };

// Protocol property ids of the UVC protocol.
enum UvcPropertyId : uint32_t {
    kPropRangeOffset = 0x0E000000,
    kPropOutModeList = 0x0E000001,
    kPropDepthRangeList = 0x0E000002,
    kPropTalDelay = 0x0E000004,
    kPropDspStatus = 0x0E000017,
};

// Protocol property ids of the HID and composite protocols.
enum HidPropertyId : uint32_t {
    kPropRgbWeightMatrix = 0x0A000001,
    kPropGmmGainValue = 0x0A000002,
    kPropUpgradeSupported = 0x0E000018,
    kPropUpgradeState = 0x0E000019,
};
