/*
 * Wraps the camera SDK's per-device calls behind one process-wide object. Most accessors map to a
 * numbered property record read with MxGetProperty or written with MxSetProperty, and the rest
 * forward to dedicated Mx calls. The local get and set helpers carry every property access, and
 * fixed-layout records are sized by packed structs checked with static_assert or by camrecord
 * constants. Small scalar values are serialised little-endian through LowBytes before writing. Int
 * methods pass the SDK status through, bool methods built on a status return true when it is
 * nonzero, and the flag readers return the flag itself.
 */
#include "Cam_Control_Single.h"

#include <QDebug>
#include <cstring>

namespace {

// Property ids of the records the wrapper reads and writes.
enum : uint32_t {
    kIdSerialNumber = 5,
    kIdFirmwareVersion = 6,
    kIdHardwareVersion = 7,
    // The vendor ids share the 0xF0000000 prefix and count up from 1, skipping 0x09, 0x11 and
    // 0x12.
    kIdHTP = 0xF0000001,
    kIdOffset = 0xF0000002,
    kIdMeasuringRange = 0xF0000003,
    kIdCalibration = 0xF0000004,
    kIdDataMode = 0xF0000005,
    kIdLD = 0xF0000006,
    kIdISA = 0xF0000007,
    kIdTAL = 0xF0000008,
    kIdPCBA = 0xF000000A,
    kIdWorkMode = 0xF000000B,
    kIdIrS2 = 0xF000000C,
    kIdGmmGain = 0xF000000D,
    kIdGmmParams = 0xF000000E,
    kIdAccSensitivity = 0xF000000F,
    kIdGyroSensitivity = 0xF0000010,
    kIdRgbResolution = 0xF0000013,
    kIdPulseCount = 0xF0000014,
    kIdAccOffset = 0xF0000015,
    kIdGyroOffset = 0xF0000016,
    kIdAccOffsetTemp = 0xF0000017,
    kIdGyroOffsetTemp = 0xF0000018,
    kIdFlashType = 0xF0000019,
};

#pragma pack(push, 1)
// Packing puts selector at offset 0 with the nine doubles straight after it and no padding: 4 + 9
// × 8 = 76 bytes.
struct CalibrationRecord {
    uint32_t selector;
    double values[9];
};
// Packed to 1 + 1 + 2 + 2 + 1 + 1 = 8 bytes. The 16-bit width and height are stored in host byte
// order.
struct RgbResolutionRecord {
    uint8_t sensor;
    uint8_t state;
    uint16_t width;
    uint16_t height;
    uint8_t fps;
    uint8_t encoding;
};
#pragma pack(pop)
// These assertions fail the build if packing or field types stop matching the record sizes in
// camrecord.
static_assert(sizeof(CalibrationRecord) == camrecord::kCalibration, "CalibrationRecord layout");
static_assert(sizeof(RgbResolutionRecord) == camrecord::kRgbResolution, "RgbResolutionRecord layout");

// The SDK takes a signed id, so high ids such as 0xF0000001 become negative int32 values. That
// conversion is modular from C++20 on and implementation-defined before.
int32_t propertyId(uint32_t id) {
    return static_cast<int32_t>(id);
}

// A read whose size word starts at sizeWord; the SDK replaces it with what it wrote.
int get(int cam, uint32_t id, void* buffer, int32_t sizeWord) {
    // sizeWord is a by-value copy, so the size the SDK writes back is dropped and callers only get
    // the status.
    return MxGetProperty(cam, propertyId(id), buffer, &sizeWord);
}

// The length is passed unchanged, and no terminator is added to text.
int set(int cam, uint32_t id, const void* buffer, int32_t bytes) {
    return MxSetProperty(cam, propertyId(id), buffer, bytes);
}

// The low bytes of a value, little-endian, as the camera's records hold it.
template <int N>
struct LowBytes {
    // For example, LowBytes<2>(0x1234) gives {0x34, 0x12}. Bits above N bytes are dropped, so
    // LowBytes<1>(256) gives {0}.
    explicit LowBytes(uint32_t value) {
        for (int i = 0; i < N; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    uint8_t bytes[N];
};

// Properties 0xF0000006 and 0xF0000008 carry a 16-bit value: the SDK writes and expects two bytes.
int getEnable16(int cam, uint32_t id, int* enabled) {
    uint8_t value[2] = {0, 0};
    const int status = get(cam, id, value, sizeof value);
    // The two bytes are combined little-endian, so {1, 0} reads as 1. On a failed read *enabled is
    // left untouched.
    if (status == 0) *enabled = value[0] | (value[1] << 8);
    return status;
}

bool readFlag(int (*read)(int32_t, bool*), int cam) {
    bool flag = false;
    // The status is ignored, so a failed read returns false.
    read(cam, &flag);
    return flag;
}

}  // namespace

// Function-local static: initialisation is thread-safe from C++11 on, and the pointer stays valid
// for the rest of the program.
Cam_Control_Single* Cam_Control_Single::getInstance() {
    static Cam_Control_Single instance;
    return &instance;
}

// The depth stream is started only after a successful open. The first nonzero status is logged and
// returned.
int Cam_Control_Single::initializeVEXA(int cam) {
    int status = MxOpenDevice(cam);
    if (status != 0) {
        qDebug() << "Cam_Control_Single::initializeVEXA"
                 << "MxOpenDevice " << status;
        return status;
    }
    status = MxStartFrame(cam, MxDepthFrame);
    if (status != 0) {
        qDebug() << "Cam_Control_Single::initializeVEXA"
                 << "MxStartFrame MxDepthFrame" << status;
        return status;
    }
    return 0;
}

int Cam_Control_Single::shutdownVEXA(int cam) {
    const int status = MxCloseDevice(cam);
    if (status != 0) {
        qDebug() << "Cam_Control_Single::shutdownVEXA"
                 << "MxCloseDevice" << status;
        return status;
    }
    return 0;
}

int Cam_Control_Single::getDeviceCount(uint32_t* count) {
    return MxGetDeviceCount(count);
}

// Text readers pass the caller's size as the room and add no terminator. That is why the upgrade
// panel passes a zeroed buffer one byte larger than the size.
int Cam_Control_Single::getSN(int cam, char* buffer, int size) {
    return get(cam, kIdSerialNumber, buffer, size);
}
// Text writers send exactly length bytes, so a terminator is sent only if it is counted in length.
int Cam_Control_Single::setSN(int cam, const char* text, int length) {
    return set(cam, kIdSerialNumber, text, length);
}
int Cam_Control_Single::getFWVer(int cam, char* buffer, int size) {
    return get(cam, kIdFirmwareVersion, buffer, size);
}
int Cam_Control_Single::getHMVer(int cam, char* buffer, int size) {
    return get(cam, kIdHardwareVersion, buffer, size);
}
int Cam_Control_Single::getPCBA(int cam, char* buffer, int size) {
    return get(cam, kIdPCBA, buffer, size);
}
int Cam_Control_Single::setPCBA(int cam, const char* text, int length) {
    return set(cam, kIdPCBA, text, length);
}
int Cam_Control_Single::getFlashType(int cam, char* buffer, int size) {
    return get(cam, kIdFlashType, buffer, size);
}

int Cam_Control_Single::getHTP(int cam, void* record37) {
    // The SDK refuses a stated room smaller than the record it writes.
    return get(cam, kIdHTP, record37, camrecord::kHTP);
}
int Cam_Control_Single::setHTP(int cam, const void* record37) {
    return set(cam, kIdHTP, record37, camrecord::kHTP);
}
// The caller's buffer must hold camrecord::kOffSet bytes, because that size is both stated to the
// SDK and used for writing.
int Cam_Control_Single::getOffSet(int cam, void* record100) {
    return get(cam, kIdOffset, record100, camrecord::kOffSet);
}
int Cam_Control_Single::setOffSet(int cam, const void* record100) {
    return set(cam, kIdOffset, record100, camrecord::kOffSet);
}
int Cam_Control_Single::getMaxDepth(int cam, MxMeasuringRange* range) {
    // The size stated is that of MxMeasuringRange, the same for read and write.
    return get(cam, kIdMeasuringRange, range, sizeof *range);
}
int Cam_Control_Single::setMaxDepth(int cam, const MxMeasuringRange* range) {
    return set(cam, kIdMeasuringRange, range, sizeof *range);
}
int Cam_Control_Single::getDataMode(int cam, uint8_t* mode) {
    return get(cam, kIdDataMode, mode, 1);
}
int Cam_Control_Single::setDataMode(int cam, int mode) {
    // Only the low byte is sent, so mode 258 is written as 2.
    const LowBytes<1> value(static_cast<uint32_t>(mode));
    return set(cam, kIdDataMode, value.bytes, 1);
}
// One id serves two views: the raw record here, and a 16-bit enable read through getEnable16.
int Cam_Control_Single::getLD(int cam, void* record2) {
    return get(cam, kIdLD, record2, camrecord::kLD);
}
int Cam_Control_Single::setLD(int cam, const void* record2) {
    return set(cam, kIdLD, record2, camrecord::kLD);
}
int Cam_Control_Single::getLDEnabled(int cam, int* enabled) {
    return getEnable16(cam, kIdLD, enabled);
}
int Cam_Control_Single::setLDEnabled(int cam, int enabled) {
    // Only the low 16 bits of enabled survive, little-endian, so 0x10001 is written as {1, 0}.
    const LowBytes<2> value(static_cast<uint32_t>(enabled));
    return set(cam, kIdLD, value.bytes, camrecord::kLD);
}
int Cam_Control_Single::getISAEnabled(int cam, int* enabled) {
    uint8_t value = 0;
    const int status = get(cam, kIdISA, &value, 1);
    // The single byte is zero-extended into *enabled, which is left untouched on failure.
    if (status == 0) *enabled = value;
    return status;
}
int Cam_Control_Single::setISAEnabled(int cam, int enabled) {
    const LowBytes<1> value(static_cast<uint32_t>(enabled));
    return set(cam, kIdISA, value.bytes, 1);
}
int Cam_Control_Single::getTAL(int cam, void* record2) {
    return get(cam, kIdTAL, record2, camrecord::kTAL);
}
int Cam_Control_Single::setTAL(int cam, const void* record2) {
    return set(cam, kIdTAL, record2, camrecord::kTAL);
}
int Cam_Control_Single::getTALEnabled(int cam, int* enabled) {
    return getEnable16(cam, kIdTAL, enabled);
}
int Cam_Control_Single::setTALEnabled(int cam, int enabled) {
    const LowBytes<2> value(static_cast<uint32_t>(enabled));
    return set(cam, kIdTAL, value.bytes, camrecord::kTAL);
}
int Cam_Control_Single::getWorkMode(int cam, WorkModeRecord* mode) {
    return get(cam, kIdWorkMode, mode, sizeof *mode);
}
// The record is taken by value and written from that local copy.
int Cam_Control_Single::setWorkMode(int cam, WorkModeRecord mode) {
    return set(cam, kIdWorkMode, &mode, sizeof mode);
}
// Reading and writing this id use different camrecord sizes. The read buffer must hold
// kPulseCountRead bytes, and the write supplies kPulseCountWrite bytes.
int Cam_Control_Single::getPulseCountRecord(int cam, void* record20) {
    return get(cam, kIdPulseCount, record20, camrecord::kPulseCountRead);
}
int Cam_Control_Single::setPulseCountRecord(int cam, const void* record5) {
    return set(cam, kIdPulseCount, record5, camrecord::kPulseCountWrite);
}

int Cam_Control_Single::setRgbResolution(int cam, int resolutionIndex) {
    // Defaults are sensor 2, state 1, 1920×1080, 30 fps and encoding 2. Indexes 1 to 3 change only
    // the size, and any other index, including 0 and negatives, keeps 1920×1080. For example,
    // index 2 sends 640×480 at 30 fps.
    RgbResolutionRecord record{2, 1, 1920, 1080, 30, 2};
    switch (resolutionIndex) {
        case 1:
            record.width = 1280;
            record.height = 720;
            break;
        case 2:
            record.width = 640;
            record.height = 480;
            break;
        case 3:
            record.width = 640;
            record.height = 360;
            break;
        default:
            break;
    }
    return set(cam, kIdRgbResolution, &record, sizeof record);
}

bool Cam_Control_Single::getIrS2Enable(int cam, void* record) {
    // Unlike the int methods, these bool methods return true when the SDK status is nonzero.
    return get(cam, kIdIrS2, record, camrecord::kIrS2Read) != 0;
}
bool Cam_Control_Single::setIrS2Enable(int cam, uint32_t value) {
    // The value is cut to camrecord::kIrS2Write bytes, little-endian.
    const LowBytes<camrecord::kIrS2Write> bytes(value);
    return set(cam, kIdIrS2, bytes.bytes, camrecord::kIrS2Write) != 0;
}
bool Cam_Control_Single::getGmmGain(int cam, void* record2) {
    return get(cam, kIdGmmGain, record2, camrecord::kGmmGainRead) != 0;
}
bool Cam_Control_Single::setGmmGain(int cam, uint32_t value) {
    // The value is cut to camrecord::kGmmGainWrite bytes, little-endian.
    const LowBytes<camrecord::kGmmGainWrite> bytes(value);
    return set(cam, kIdGmmGain, bytes.bytes, camrecord::kGmmGainWrite) != 0;
}
bool Cam_Control_Single::getGmmParams(int cam, void* record24) {
    return get(cam, kIdGmmParams, record24, camrecord::kGmmParams) != 0;
}
bool Cam_Control_Single::setGmmParams(int cam, const void* record24) {
    return set(cam, kIdGmmParams, record24, camrecord::kGmmParams) != 0;
}
// The accelerometer and gyro share one sensitivity size, one offset size and one temperature size.
bool Cam_Control_Single::getAccSensitivity(int cam, void* record36) {
    return get(cam, kIdAccSensitivity, record36, camrecord::kSensitivity) != 0;
}
bool Cam_Control_Single::setAccSensitivity(int cam, const void* record36) {
    return set(cam, kIdAccSensitivity, record36, camrecord::kSensitivity) != 0;
}
bool Cam_Control_Single::getGyroSensitivity(int cam, void* record36) {
    return get(cam, kIdGyroSensitivity, record36, camrecord::kSensitivity) != 0;
}
bool Cam_Control_Single::setGyroSensitivity(int cam, const void* record36) {
    return set(cam, kIdGyroSensitivity, record36, camrecord::kSensitivity) != 0;
}
bool Cam_Control_Single::getAccOffset(int cam, void* record15) {
    return get(cam, kIdAccOffset, record15, camrecord::kSensorOffset) != 0;
}
bool Cam_Control_Single::setAccOffset(int cam, const void* record15) {
    return set(cam, kIdAccOffset, record15, camrecord::kSensorOffset) != 0;
}
bool Cam_Control_Single::getGyroOffset(int cam, void* record15) {
    return get(cam, kIdGyroOffset, record15, camrecord::kSensorOffset) != 0;
}
bool Cam_Control_Single::setGyroOffset(int cam, const void* record15) {
    return set(cam, kIdGyroOffset, record15, camrecord::kSensorOffset) != 0;
}
bool Cam_Control_Single::getAccOffsetTemp(int cam, void* record11) {
    return get(cam, kIdAccOffsetTemp, record11, camrecord::kOffsetTemp) != 0;
}
bool Cam_Control_Single::setAccOffsetTemp(int cam, const void* record11) {
    return set(cam, kIdAccOffsetTemp, record11, camrecord::kOffsetTemp) != 0;
}
bool Cam_Control_Single::getGyroOffsetTemp(int cam, void* record11) {
    return get(cam, kIdGyroOffsetTemp, record11, camrecord::kOffsetTemp) != 0;
}
bool Cam_Control_Single::setGyroOffsetTemp(int cam, const void* record11) {
    return set(cam, kIdGyroOffsetTemp, record11, camrecord::kOffsetTemp) != 0;
}

int Cam_Control_Single::getCalibration(int cam, uint32_t selector, double* out, int count) {
    CalibrationRecord record{};
    // The selector is written into the record before the read, so the SDK knows which matrix to
    // fill. Only the first count doubles are copied out, and count must not exceed the record's 9.
    record.selector = selector;
    const int status = get(cam, kIdCalibration, &record, sizeof record);
    if (status == 0) std::memcpy(out, record.values, sizeof(double) * static_cast<size_t>(count));
    return status;
}

int Cam_Control_Single::setCalibration(int cam, uint32_t selector, const double* in, int count) {
    // The record is zeroed first, so unused values go out as 0.0. For example, a translation with
    // count 3 leaves values 3 to 8 at zero.
    CalibrationRecord record{};
    record.selector = selector;
    std::memcpy(record.values, in, sizeof(double) * static_cast<size_t>(count));
    return set(cam, kIdCalibration, &record, sizeof record);
}

int Cam_Control_Single::getIntrinsic(int cam, int sensor, double matrix[9]) {
    // Sensor 1 selects the colour entry, and any other value, 0 or 2 included, selects depth.
    return getCalibration(cam, sensor == 1 ? MX_CALIBRATION_COLOR_INTRINSIC : MX_CALIBRATION_DEPTH_INTRINSIC,
                          matrix, 9);
}
int Cam_Control_Single::setIntrinsic(int cam, int sensor, const double matrix[9]) {
    return setCalibration(cam, sensor == 1 ? MX_CALIBRATION_COLOR_INTRINSIC : MX_CALIBRATION_DEPTH_INTRINSIC,
                          matrix, 9);
}
int Cam_Control_Single::getDistortion(int cam, int sensor, double coefficients[8]) {
    return getCalibration(cam,
                          sensor == 1 ? MX_CALIBRATION_COLOR_DISTORTION : MX_CALIBRATION_DEPTH_DISTORTION,
                          coefficients, 8);
}
int Cam_Control_Single::setDistortion(int cam, int sensor, const double coefficients[8]) {
    return setCalibration(cam,
                          sensor == 1 ? MX_CALIBRATION_COLOR_DISTORTION : MX_CALIBRATION_DEPTH_DISTORTION,
                          coefficients, 8);
}
int Cam_Control_Single::getRotationMat(int cam, double matrix[9]) {
    return getCalibration(cam, MX_CALIBRATION_ROTATION, matrix, 9);
}
int Cam_Control_Single::setRotationMat(int cam, const double matrix[9]) {
    return setCalibration(cam, MX_CALIBRATION_ROTATION, matrix, 9);
}
int Cam_Control_Single::getTransferMat(int cam, double vector[3]) {
    return getCalibration(cam, MX_CALIBRATION_TRANSLATION, vector, 3);
}
int Cam_Control_Single::setTransferMat(int cam, const double vector[3]) {
    return setCalibration(cam, MX_CALIBRATION_TRANSLATION, vector, 3);
}
int Cam_Control_Single::getEMat(int cam, double matrix[9]) {
    return getCalibration(cam, MX_CALIBRATION_E, matrix, 9);
}
int Cam_Control_Single::setEMat(int cam, const double matrix[9]) {
    return setCalibration(cam, MX_CALIBRATION_E, matrix, 9);
}
int Cam_Control_Single::getFMat(int cam, double matrix[9]) {
    return getCalibration(cam, MX_CALIBRATION_F, matrix, 9);
}
int Cam_Control_Single::setFMat(int cam, const double matrix[9]) {
    return setCalibration(cam, MX_CALIBRATION_F, matrix, 9);
}

bool Cam_Control_Single::getDepthFrameMode(int cam, MxFrameMode* mode) {
    // Each frame-mode getter returns true when MxGetFrameMode reports a nonzero status.
    return MxGetFrameMode(cam, MxDepthFrame, mode) != 0;
}
bool Cam_Control_Single::getIrFrameMode(int cam, MxFrameMode* mode) {
    return MxGetFrameMode(cam, MxIRFrame, mode) != 0;
}
bool Cam_Control_Single::getRgbFrameMode(int cam, MxFrameMode* mode) {
    return MxGetFrameMode(cam, MxRGBFrame, mode) != 0;
}
int Cam_Control_Single::getCameraParameters(int cam, int sensor, MxCameraParameters* params) {
    return MxGetCameraParameters(cam, sensor, params);
}
MxCameraParameters Cam_Control_Single::getDepthCameraParameters(int cam) {
    MxCameraParameters params{};
    // On failure the result is reset to value-initialised params instead of a partly filled one.
    if (MxGetCameraParameters(cam, MX_SENSOR_DEPTH, &params) != 0) params = MxCameraParameters{};
    return params;
}
int Cam_Control_Single::getMeasuringRange(int cam, int depthRange, MxMeasuringRange* range) {
    return MxGetMeasuringRange(cam, depthRange, range);
}
int Cam_Control_Single::getDepthRange(int cam) {
    int32_t range = 0;
    // The status is discarded, so a failed read returns the initial 0.
    MxGetDepthRange(cam, &range);
    return range;
}
int Cam_Control_Single::setDepthRange(int cam, int depthRange) {
    return MxSetDepthRange(cam, depthRange);
}
uint16_t Cam_Control_Single::getThreshold(int cam) {
    uint16_t threshold = 0;
    MxGetThreshold(cam, &threshold);
    return threshold;
}
int Cam_Control_Single::setThreshold(int cam, int threshold) {
    // The threshold is cut to 16 bits, so 70000 is sent as 4464.
    return MxSetThreshold(cam, static_cast<uint16_t>(threshold));
}
int Cam_Control_Single::getResolution(int cam) {
    int16_t resolution = 0;
    MxGetResolution(cam, &resolution);
    // The signed SDK value is reinterpreted as unsigned 16-bit, so -1 comes back as 65535.
    return static_cast<uint16_t>(resolution);
}
int Cam_Control_Single::getPulseCount(int cam, uint16_t* pulseCount) {
    return MxGetPulseCount(cam, pulseCount);
}
bool Cam_Control_Single::getRegVal(int cam, const uint16_t* addresses, uint16_t* values, int count) {
    // The count is cut to uint8_t, so 256 entries become 0.
    return MxGetRegVal(cam, addresses, values, static_cast<uint8_t>(count)) != 0;
}
bool Cam_Control_Single::setRegVal(int cam, const uint16_t* addresses, const uint16_t* values, int count) {
    return MxSetRegVal(cam, addresses, values, static_cast<uint8_t>(count)) != 0;
}
int Cam_Control_Single::setRangeValue(int cam, int value1, int value2, int value3) {
    return MxSetRangeValue(cam, value1, value2, value3);
}
int Cam_Control_Single::setWDRFusionThreshold(int cam, int threshold1, int threshold2) {
    // Both thresholds are cut to uint16_t in the same way.
    return MxSetWDRFusionThreshold(cam, static_cast<uint16_t>(threshold1), static_cast<uint16_t>(threshold2));
}
int Cam_Control_Single::setWDRStyle(int cam, int style) {
    return MxSetWDRStyle(cam, style);
}
int Cam_Control_Single::setWDROutputMode(int cam, MxWDROutputMode* mode) {
    return MxSetWDROutputMode(cam, mode);
}
int Cam_Control_Single::setConfidenceBit(int cam, int bits) {
    // The bit count is cut to uint8_t, as is the selection in setConfidenceWhich.
    return MxSetConfidenceBit(cam, static_cast<uint8_t>(bits));
}
int Cam_Control_Single::setConfidenceWhich(int cam, int which) {
    return MxSetConfidenceWhich(cam, static_cast<uint8_t>(which));
}
int Cam_Control_Single::setComputeRealDepthFilterEnabled(int cam, bool enabled) {
    // Compute-real-depth and smoothing share MxSetFilter, with selector 0 and 1 respectively.
    return MxSetFilter(cam, 0, enabled);
}
int Cam_Control_Single::setSmoothingFilterEnabled(int cam, bool enabled) {
    return MxSetFilter(cam, 1, enabled);
}
int Cam_Control_Single::setAntiInterferenceEnabled(int cam, bool enabled) {
    return MxSetAntiInterferenceEnabled(cam, enabled);
}
int Cam_Control_Single::setSlaveModeEnabled(int cam, bool enabled) {
    return MxSetSlaveModeEnabled(cam, enabled);
}
int Cam_Control_Single::setLowPowerModeEnabled(int cam, bool enabled) {
    return MxSetLowPowerModeEnabled(cam, enabled);
}
int Cam_Control_Single::setDepthDistortionCorrectionEnabled(int cam, bool enabled) {
    return MxSetDepthDistortionCorrectionEnabled(cam, enabled);
}
int Cam_Control_Single::setIrDistortionCorrectionEnabled(int cam, bool enabled) {
    return MxSetIrDistortionCorrectionEnabled(cam, enabled);
}
int Cam_Control_Single::setRGBCorrectionEnabled(int cam, bool enabled) {
    return MxSetRGBCorrectionEnabled(cam, enabled);
}
int Cam_Control_Single::setRGBDistortionCorrectionEnabled(int cam, bool enabled) {
    return MxSetRGBDistortionCorrectionEnabled(cam, enabled);
}
int Cam_Control_Single::setMapperEnabledDepthToRGB(int cam, bool enabled) {
    return MxSetMapperEnabledDepthToRGB(cam, enabled);
}
int Cam_Control_Single::setMapperEnabledRGBToDepth(int cam, bool enabled) {
    return MxSetMapperEnabledRGBToDepth(cam, enabled);
}
int Cam_Control_Single::setMapperEnabledRGBToIR(int cam, bool enabled) {
    return MxSetMapperEnabledRGBToIR(cam, enabled);
}
int Cam_Control_Single::setTimeFilterEnabled(int cam, bool enabled) {
    return MxSetTimeFilterEnabled(cam, enabled);
}
int Cam_Control_Single::setSpatialFilterEnabled(int cam, bool enabled) {
    return MxSetSpatialFilterEnabled(cam, enabled);
}
int Cam_Control_Single::setSynchronizeEnabled(int cam, bool enabled) {
    return MxSetSynchronizeEnabled(cam, enabled);
}

// These flag readers ignore the SDK status and return false whenever the read fails.
bool Cam_Control_Single::getComputeRealDepthCorrectionEnabled(int cam) {
    return readFlag(MxGetComputeRealDepthCorrectionEnabled, cam);
}
bool Cam_Control_Single::getDepthDistortionCorrectionEnabled(int cam) {
    return readFlag(MxGetDepthDistortionCorrectionEnabled, cam);
}
bool Cam_Control_Single::getIrDistortionCorrectionEnabled(int cam) {
    return readFlag(MxGetIrDistortionCorrectionEnabled, cam);
}
bool Cam_Control_Single::getRGBCorrectionEnabled(int cam) {
    return readFlag(MxGetRGBCorrectionEnabled, cam);
}
bool Cam_Control_Single::getRGBDistortionCorrectionEnabled(int cam) {
    return readFlag(MxGetRGBDistortionCorrectionEnabled, cam);
}
bool Cam_Control_Single::getMapperEnabledDepthToRGB(int cam) {
    return readFlag(MxGetMapperEnabledDepthToRGB, cam);
}
bool Cam_Control_Single::getMapperEnabledRGBToDepth(int cam) {
    return readFlag(MxGetMapperEnabledRGBToDepth, cam);
}
bool Cam_Control_Single::getMapperEnabledRGBToIR(int cam) {
    return readFlag(MxGetMapperEnabledRGBToIR, cam);
}
bool Cam_Control_Single::getSmoothingFilterEnabled(int cam) {
    return readFlag(MxGetSmoothingFilterEnabled, cam);
}
bool Cam_Control_Single::getSpatialFilterEnabled(int cam) {
    return readFlag(MxGetSpatialFilterEnabled, cam);
}
bool Cam_Control_Single::getSynchronizeEnabled(int cam) {
    return readFlag(MxGetSynchronizeEnabled, cam);
}
bool Cam_Control_Single::getTimeFilterEnabled(int cam) {
    return readFlag(MxGetTimeFilterEnabled, cam);
}

int Cam_Control_Single::setInvalidDepthToZero(int, bool) {
    return 0;
}
