// The tool's one door to the camera SDK: each method is one call of the single-device family with
// the property id, payload size and record layout fixed, and the SDK's answer handed back as the
// status itself, as a failed flag (true on any non-zero status) or as the value read.
// The first argument is always the camera index, passed on unchanged as the SDK's device index.
#pragma once

#include <cstdint>

#include "morvex_api.h"

#pragma pack(push, 1)
// Work-mode record of property 0xF000000B; a first byte of 16 puts the camera into upgrade mode.
struct WorkModeRecord {
    uint8_t workMode;
    uint8_t switches[4];
};
#pragma pack(pop)
static_assert(sizeof(WorkModeRecord) == 5, "WorkModeRecord layout");

// Bytes of the records behind the property groups: what a read announces in its size word and
// what a write sends. Where the two differ, both are named.
namespace camrecord {
constexpr int kCalibration = 76;  // u32 selector, then up to nine doubles
constexpr int kHTP = 37;
constexpr int kOffSet = 100;
constexpr int kMaxDepth = static_cast<int>(sizeof(MxMeasuringRange));
constexpr int kWorkMode = static_cast<int>(sizeof(WorkModeRecord));
constexpr int kLD = 2;
constexpr int kTAL = 2;
constexpr int kIrS2Read = 4;  // the camera fills two bytes of the four the read announces
constexpr int kIrS2Write = 2;
constexpr int kGmmGainRead = 2;
constexpr int kGmmGainWrite = 3;  // u16 gain, then an option byte
constexpr int kGmmParams = 24;
constexpr int kSensitivity = 36;
constexpr int kSensorOffset = 15;
constexpr int kOffsetTemp = 11;
constexpr int kPulseCountRead = 20;
constexpr int kPulseCountWrite = 5;
constexpr int kRgbResolution = 8;
}  // namespace camrecord

class Cam_Control_Single {
public:
    static Cam_Control_Single* getInstance();

    // Open the camera, then start its depth stream; the first failure's status is returned.
    int initializeVEXA(int cam);
    int shutdownVEXA(int cam);
    int getDeviceCount(uint32_t* count);

    // Identity texts: read with the buffer's size as capacity, written with the caller's length.
    int getSN(int cam, char* buffer, int size);
    int setSN(int cam, const char* text, int length);
    int getFWVer(int cam, char* buffer, int size);
    int getHMVer(int cam, char* buffer, int size);
    int getPCBA(int cam, char* buffer, int size);
    int setPCBA(int cam, const char* text, int length);
    int getFlashType(int cam, char* buffer, int size);

    // Fixed records; the caller's buffer holds what the SDK writes for the id.
    int getHTP(int cam, void* record37);  // caller presets the first byte (depth mode)
    int setHTP(int cam, const void* record37);
    int getOffSet(int cam, void* record100);  // caller presets the first two bytes
    int setOffSet(int cam, const void* record100);
    int getMaxDepth(int cam, MxMeasuringRange* range);  // caller zeroes it and sets rangeGroup
    int setMaxDepth(int cam, const MxMeasuringRange* range);
    int getDataMode(int cam, uint8_t* mode);
    int setDataMode(int cam, int mode);
    int getLD(int cam, void* record2);
    int setLD(int cam, const void* record2);
    int getLDEnabled(int cam, int* enabled);
    int setLDEnabled(int cam, int enabled);
    int getISAEnabled(int cam, int* enabled);
    int setISAEnabled(int cam, int enabled);
    int getTAL(int cam, void* record2);
    int setTAL(int cam, const void* record2);
    int getTALEnabled(int cam, int* enabled);
    int setTALEnabled(int cam, int enabled);
    int getWorkMode(int cam, WorkModeRecord* mode);
    int setWorkMode(int cam, WorkModeRecord mode);
    int getPulseCountRecord(int cam, void* record20);
    int setPulseCountRecord(int cam, const void* record5);
    int setRgbResolution(int cam, int resolutionIndex);

    // Groups answered with a failed flag.
    bool getIrS2Enable(int cam, void* record);    // room for camrecord::kIrS2Read; byte 0: IR background
    bool setIrS2Enable(int cam, uint32_t value);  // sends the low two bytes
    bool getGmmGain(int cam, void* record2);
    bool setGmmGain(int cam, uint32_t value);  // sends the low three bytes: gain, then option
    bool getGmmParams(int cam, void* record24);
    bool setGmmParams(int cam, const void* record24);
    bool getAccSensitivity(int cam, void* record36);
    bool setAccSensitivity(int cam, const void* record36);
    bool getGyroSensitivity(int cam, void* record36);
    bool setGyroSensitivity(int cam, const void* record36);
    bool getAccOffset(int cam, void* record15);  // the SDK reads byte 1 as a selector
    bool setAccOffset(int cam, const void* record15);
    bool getGyroOffset(int cam, void* record15);
    bool setGyroOffset(int cam, const void* record15);
    bool getAccOffsetTemp(int cam, void* record11);
    bool setAccOffsetTemp(int cam, const void* record11);
    bool getGyroOffsetTemp(int cam, void* record11);
    bool setGyroOffsetTemp(int cam, const void* record11);

    // Calibration groups. sensor 1 is the colour sensor, any other value the depth sensor. A read
    // copies into the caller's array only on success.
    int getIntrinsic(int cam, int sensor, double matrix[9]);
    int setIntrinsic(int cam, int sensor, const double matrix[9]);
    int getDistortion(int cam, int sensor, double coefficients[8]);
    int setDistortion(int cam, int sensor, const double coefficients[8]);
    int getRotationMat(int cam, double matrix[9]);
    int setRotationMat(int cam, const double matrix[9]);
    int getTransferMat(int cam, double vector[3]);
    int setTransferMat(int cam, const double vector[3]);
    int getEMat(int cam, double matrix[9]);
    int setEMat(int cam, const double matrix[9]);
    int getFMat(int cam, double matrix[9]);
    int setFMat(int cam, const double matrix[9]);

    // Direct calls.
    bool getDepthFrameMode(int cam, MxFrameMode* mode);
    bool getIrFrameMode(int cam, MxFrameMode* mode);
    bool getRgbFrameMode(int cam, MxFrameMode* mode);
    int getCameraParameters(int cam, int sensor, MxCameraParameters* params);
    MxCameraParameters getDepthCameraParameters(int cam);  // all zero when the read fails
    int getMeasuringRange(int cam, int depthRange, MxMeasuringRange* range);
    int getDepthRange(int cam);
    int setDepthRange(int cam, int depthRange);
    uint16_t getThreshold(int cam);
    int setThreshold(int cam, int threshold);
    int getResolution(int cam);
    int getPulseCount(int cam, uint16_t* pulseCount);
    bool getRegVal(int cam, const uint16_t* addresses, uint16_t* values, int count);
    bool setRegVal(int cam, const uint16_t* addresses, const uint16_t* values, int count);
    int setRangeValue(int cam, int value1, int value2, int value3);
    int setWDRFusionThreshold(int cam, int threshold1, int threshold2);
    int setWDRStyle(int cam, int style);
    int setWDROutputMode(int cam, MxWDROutputMode* mode);
    int setConfidenceBit(int cam, int bits);
    int setConfidenceWhich(int cam, int which);
    int setComputeRealDepthFilterEnabled(int cam, bool enabled);
    int setSmoothingFilterEnabled(int cam, bool enabled);
    int setAntiInterferenceEnabled(int cam, bool enabled);
    int setSlaveModeEnabled(int cam, bool enabled);
    int setLowPowerModeEnabled(int cam, bool enabled);
    int setDepthDistortionCorrectionEnabled(int cam, bool enabled);
    int setIrDistortionCorrectionEnabled(int cam, bool enabled);
    int setRGBCorrectionEnabled(int cam, bool enabled);
    int setRGBDistortionCorrectionEnabled(int cam, bool enabled);
    int setMapperEnabledDepthToRGB(int cam, bool enabled);
    int setMapperEnabledRGBToDepth(int cam, bool enabled);
    int setMapperEnabledRGBToIR(int cam, bool enabled);
    int setTimeFilterEnabled(int cam, bool enabled);
    int setSpatialFilterEnabled(int cam, bool enabled);
    int setSynchronizeEnabled(int cam, bool enabled);
    // Flags read back; false when the SDK wrote none.
    bool getComputeRealDepthCorrectionEnabled(int cam);
    bool getDepthDistortionCorrectionEnabled(int cam);
    bool getIrDistortionCorrectionEnabled(int cam);
    bool getRGBCorrectionEnabled(int cam);
    bool getRGBDistortionCorrectionEnabled(int cam);
    bool getMapperEnabledDepthToRGB(int cam);
    bool getMapperEnabledRGBToDepth(int cam);
    bool getMapperEnabledRGBToIR(int cam);
    bool getSmoothingFilterEnabled(int cam);
    bool getSpatialFilterEnabled(int cam);
    bool getSynchronizeEnabled(int cam);
    bool getTimeFilterEnabled(int cam);
    // The camera has no such switch; kept so the panel's control has a handler.
    int setInvalidDepthToZero(int cam, bool enabled);

private:
    Cam_Control_Single() = default;
    int getCalibration(int cam, uint32_t selector, double* out, int count);
    int setCalibration(int cam, uint32_t selector, const double* in, int count);
};
