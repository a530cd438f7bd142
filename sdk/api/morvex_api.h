/* Public interface of the Morvex time-of-flight camera SDK. */
#ifndef MORVEX_API_H
#define MORVEX_API_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(MORVEX_API_BUILD)
/* Default visibility is applied only while the library itself is built with MORVEX_API_BUILD
   defined. For a client the macro is empty and the declarations are ordinary externs. */
#define MX_API __attribute__((visibility("default")))
#else
#define MX_API
#endif

#ifdef __cplusplus
/* Expands to extern "C" only when compiled as C++, and to nothing in C. */
#define MX_EXTERN_C extern "C"
#else
#define MX_EXTERN_C
#endif

#pragma pack(push, 1)

/* Status codes returned by every exported function. */
typedef enum MxReturnStatus {
    /* Zero is the only success value and every other status here is negative, so a caller can test
       rc < 0. */
    MX_STATUS_OK = 0,
    MX_STATUS_FAILED = -1,
    /* MxCloseDevice returns this for an index that holds no handle. */
    MX_STATUS_INVALID_HANDLE = -3,
    MX_STATUS_INVALID_ARGUMENT = -4,
    MX_STATUS_NO_DATA = -5,
    MX_STATUS_PROPERTY_NOT_READABLE = -6,
    MX_STATUS_PROPERTY_NOT_WRITABLE = -7,
    MX_STATUS_PROPERTY_BUFFER_MISSING = -8,
    /* MxReadNextFrame also returns this when the read succeeded but its frame-ready mask stayed 0. */
    MX_STATUS_FRAME_READ_FAILED = -11,
    MX_STATUS_NULL_POINTER = -12,
    /* MxOpenDevice returns this for every failed open, whatever code the failing step gave. */
    MX_STATUS_INTERNAL_ERROR = -13,
    MX_STATUS_INVALID_SENSOR = -14,
    MX_STATUS_INVALID_SIZE = -15,
    /* The four upgrade codes come from Mx2Upgrade.cpp. -16, -17 and -19 map the session results
       -1, -2 and -4, and -18 comes from the 260-character path check. */
    MX_STATUS_UPGRADE_CHECK_FAILED = -16,
    MX_STATUS_UPGRADE_IMAGE_REJECTED = -17,
    MX_STATUS_UPGRADE_PATH_TOO_LONG = -18,
    MX_STATUS_UPGRADE_NO_CALLBACK = -19,
    /* Also the status for an upgrade result with no mapping, and for the single-device mapping
       calls. */
    MX_STATUS_NOT_SUPPORTED = -255
} MxReturnStatus;

/* Camera models. The same values are used in the ini key DeviceType. */
typedef enum MxDeviceType {
    DEVICE_HID_CONTROL = 0,
    VEXA_K = 1,
    VEXA_L = 2,
    VEXA_M = 3,
    VEXA_N = 4,
    VEXA_P = 5,
    VEXA_Plite = 6,
    VEXA_MIPI = 7
} MxDeviceType;

/* Device states. */
enum { MX_DEVICE_STATE_UNCONNECTED = 1, MX_DEVICE_STATE_PRESENT = 2, MX_DEVICE_STATE_OPENED = 3 };

/* Selects a frame in the frame and frame-mode getters of both families. These values are not bit
   positions in the ready mask below. */
typedef enum MxFrameType {
    MxDepthFrame = 0,
    MxIRFrame = 1,
    MxRGBFrame = 3,
    MxMappedRGBFrame = 4,
    MxMappedDepthFrame = 5,
    MxMappedIRFrame = 6,
    MxWDRDepthFrame = 9
} MxFrameType;

/* Bits of the frame-ready mask filled by a frame read. */
enum {
    /* The ready bits do not follow 1 << type. MxRGBFrame is 3 but its bit is 0x04, while 1 << 3 =
       0x08 is the mapped-RGB bit, and MxWDRDepthFrame (9) uses 0x80. Test the mask with these
       names. */
    MX_FRAME_READY_DEPTH = 0x01,
    MX_FRAME_READY_IR = 0x02,
    MX_FRAME_READY_RGB = 0x04,
    MX_FRAME_READY_MAPPED_RGB = 0x08,
    MX_FRAME_READY_MAPPED_DEPTH = 0x10,
    MX_FRAME_READY_MAPPED_IR = 0x20,
    MX_FRAME_READY_WDR_DEPTH = 0x80
};

/* MxSetColorPixelFormat passes one of these, while the IR setter takes a plain int32_t instead. */
typedef enum MxPixelFormat {
    MxPixelFormatDepth16 = 0,
    MxPixelFormatGray16 = 1,
    MxPixelFormatGray8 = 2,
    MxPixelFormatRGB888 = 3,
    MxPixelFormatBGR888 = 4
} MxPixelFormat;

/* MxSetResolution casts its int32_t straight to this type and MxGetResolution reads an int16_t.
   Callers therefore exchange these numbers, 0 to 3, rather than widths and heights. */
typedef enum MxRGBResolution {
    MxRGB_1920_1080 = 0,
    MxRGB_1280_720 = 1,
    MxRGB_640_480 = 2,
    MxRGB_640_360 = 3
} MxRGBResolution;

/* One byte, so a data mode passed by value to Mx2_SetDataMode is limited to 0..255. */
typedef uint8_t MxDataMode;

/* Generic property ids of the property get and set functions. */
typedef enum MxPropertyId {
    /* Ids 11 to 14 are the ones the single-device identity functions pass to the generic property
       calls. */
    MxPropertySerialNumber = 5,
    MxPropertyFirmwareVersion = 6,
    MxPropertyHardwareVersion = 7,
    MxPropertyDataMode = 8,
    MxPropertyDataModeList = 9,
    MxPropertyDepthRangeList = 10,
    MxPropertyUpgradeFlag = 11,
    MxPropertyDeviceSN = 12,
    MxPropertyMACAddress = 13,
    MxPropertySoftwareVersion = 14,
    MxPropertyIPAddress = 15,
    MxPropertySubnetMask = 16,
    MxPropertyDSPStatus = 17,
    MxPropertyDevice18 = 18,
    MxPropertyDevice19 = 19,
    MxPropertyPrivateFrame = 0x0E000003,
    MxPropertyPrivateTALDelay = 0x0E000004,
    /* Ids above 0x7FFFFFFF are cast to int32_t so that each enumerator fits the int32_t id
       parameter. On two's-complement targets they are negative, and 0xFFFFFFFF becomes -1. */
    MxPropertyPrivateHTP = (int32_t)0xF0000001,
    MxPropertyPrivateOffset = (int32_t)0xF0000002,
    MxPropertyPrivateMeasuringRange = (int32_t)0xF0000003,
    MxPropertyPrivateCalibration = (int32_t)0xF0000004,
    MxPropertyPrivateDataMode = (int32_t)0xF0000005,
    MxPropertyPrivateLDEnable = (int32_t)0xF0000006,
    MxPropertyPrivateISAEnable = (int32_t)0xF0000007,
    MxPropertyPrivateTALEnable = (int32_t)0xF0000008,
    MxPropertyPrivatePCBA = (int32_t)0xF000000A,
    MxPropertyPrivateWorkMode = (int32_t)0xF000000B,
    MxPropertyPrivateIRS2 = (int32_t)0xF000000C,
    MxPropertyPrivateGMMGain = (int32_t)0xF000000D,
    MxPropertyPrivateGMM = (int32_t)0xF000000E,
    MxPropertyPrivateACCSensitivity = (int32_t)0xF000000F,
    MxPropertyPrivateGyroSensitivity = (int32_t)0xF0000010,
    MxPropertyPrivateImuDataMode = (int32_t)0xF0000011,
    MxPropertyPrivatePulseTime = (int32_t)0xF0000012,
    MxPropertyPrivateLens = (int32_t)0xF0000013,
    MxPropertyPrivatePulseCountConfig = (int32_t)0xF0000014,
    MxPropertyPrivateACCOffset = (int32_t)0xF0000015,
    MxPropertyPrivateGyroOffset = (int32_t)0xF0000016,
    MxPropertyPrivateACCOffsetTemp = (int32_t)0xF0000017,
    MxPropertyPrivateGyroOffsetTemp = (int32_t)0xF0000018,
    MxPropertyPrivateFlashType = (int32_t)0xF0000019,
    MxPropertyPrivateMeasuringStatus = (int32_t)0xF000001A,
    /* (int32_t)0xFFFFFFFD is -3, the same number as MX_STATUS_INVALID_HANDLE, so a property id and
       a return code cannot be told apart by value alone. */
    MxPropertyPulseCount = (int32_t)0xFFFFFFFD,
    MxPropertyThreshold = (int32_t)0xFFFFFFFE,
    MxPropertyNoOperation = (int32_t)0xFFFFFFFF
} MxPropertyId;

/* Public description of one camera. */
typedef struct MxDeviceInfo {
    /* With no padding, uri starts at byte 8, text1 to text3 at 264, 280 and 296, value16 at 312
       and state at 314. */
    int32_t sessionCount;
    int32_t deviceType;
    /* MxOpenDevice hands this field to Mx2_OpenDevice as the camera to open. */
    char uri[256];
    char text1[16];
    char text2[16];
    char text3[16];
    uint16_t value16;
    int32_t state;
} MxDeviceInfo;

/* Public frame record; pFrameData points into SDK-owned memory. */
typedef struct MxFrame {
    /* Under pack(1) nothing is padded: syncFlag is byte 12 and pFrameData starts at 13, so on a
       64-bit build the pointer is unaligned. */
    uint32_t frameIndex;
    int32_t frameType;
    int32_t pixelFormat;
    uint8_t syncFlag;
    /* Every later offset moves with the pointer size: dataLen sits at 13 + sizeof(void*) and
       height at 27 + sizeof(void*). A frame copied byte by byte between 32-bit and 64-bit
       processes therefore does not line up. */
    uint8_t* pFrameData;
    uint32_t dataLen;
    float reserved;
    uint32_t depthRange;
    /* width and height are 16-bit, so a side is at most 65535 pixels. The world buffer of
       MxConvertDepthFrameToWorldVector holds width × height points; for 640 × 480 that is 307200
       points of 12 bytes. */
    uint16_t width;
    uint16_t height;
} MxFrame;

/* Four int32_t fields, 16 bytes. MxSetFrameMode hands the whole mode to api::resolutionOfFrameMode
   rather than to the camera. */
typedef struct MxFrameMode {
    int32_t pixelFormat;
    int32_t resolutionWidth;
    int32_t resolutionHeight;
    int32_t fps;
} MxFrameMode;

/* Limits of one range group (near, middle, far), millimetres. */
typedef struct MxMeasuringRange {
    /* maxDepth starts at byte 1, effectiveMaxDepth at 7 and effectiveMinDepth at 13, for 19 bytes
       in all. Each uint16_t limit is at most 65535 mm. */
    uint8_t rangeGroup;
    uint16_t maxDepth[3];
    uint16_t effectiveMaxDepth[3];
    uint16_t effectiveMinDepth[3];
} MxMeasuringRange;

/* Each count byte follows its int32_t with no padding: totalRange at 0, range1 at 4, range1Count
   at 8, range2 at 9, range2Count at 13, range3 at 14 and range3Count at 18, for 19 bytes. */
typedef struct MxWDROutputMode {
    int32_t totalRange;
    int32_t range1;
    uint8_t range1Count;
    int32_t range2;
    uint8_t range2Count;
    int32_t range3;
    uint8_t range3Count;
} MxWDROutputMode;

/* Three bytes, passed by value to Mx2_SetGMMGain. Mx2_GetGMMGain returns only a uint16_t, so
   option is not read back through the getter. */
typedef struct MxGMMGain {
    uint16_t gain;
    uint8_t option;
} MxGMMGain;

/* Twelve doubles, 96 bytes: fx, fy, cx and cy at offsets 0, 8, 16 and 24, and distortion from 32.
   The conversion functions take this record by pointer alongside the points. */
typedef struct MxCameraParameters {
    double fx;
    double fy;
    double cx;
    double cy;
    double distortion[8];
} MxCameraParameters;

/* rotation holds nine doubles (72 bytes) and translation three (24 bytes), 96 bytes in all. */
typedef struct MxCameraExtrinsicParameters {
    double rotation[9];
    double translation[3];
} MxCameraExtrinsicParameters;

typedef struct MxDepthVector3 {
    /* Ten bytes: two int32_t coordinates and a uint16_t depth, so depthZ is limited to 0..65535.
       The converters take arrays of count such records. */
    int32_t depthX;
    int32_t depthY;
    uint16_t depthZ;
} MxDepthVector3;

typedef struct MxVector3f {
    /* Twelve bytes of floats; MxConvertDepthFrameToWorldVector writes one of these per pixel of
       the frame. */
    float x;
    float y;
    float z;
} MxVector3f;

/* The frame set handed to a registered frame callback. */
typedef struct MxCallbackFrameSet {
    /* The frames come RGB, depth, IR, but the flags after them come depth, IR, RGB, and the mapped
       block repeats this order. With 37-byte frames on 64-bit, the first flag is at byte 111 and
       the mapped RGB frame starts at 114. */
    MxFrame rgbFrame;
    MxFrame depthFrame;
    MxFrame irFrame;
    uint8_t depthValid;
    uint8_t irValid;
    uint8_t rgbValid;
    MxFrame mappedRgbFrame;
    MxFrame mappedDepthFrame;
    MxFrame mappedIrFrame;
    uint8_t mappedDepthValid;
    uint8_t mappedIrValid;
    uint8_t mappedRgbValid;
} MxCallbackFrameSet;

#pragma pack(pop)

/* Opaque handle of an open camera. */
typedef struct MxDeviceBox* MxDeviceHandle;


/* Frame callback and upgrade status callback. */
typedef void (*MxFrameCallback)(MxCallbackFrameSet* frames);
/* Mx2_SetUpgradeStatusCallback refuses a null callback with MX_STATUS_NULL_POINTER before the
   handle is used. */
typedef void (*MxUpgradeStatusCallback)(int32_t code, int32_t value);

/* Sensors of the camera parameters. */
enum { MX_SENSOR_DEPTH = 1, MX_SENSOR_COLOR = 2 };

/* Selectors of the calibration property (MxPropertyPrivateCalibration): a uint32_t selector
   followed by 72 bytes of doubles. */
enum {
    /* A calibration buffer is therefore 4 + 72 = 76 bytes, and its 72 bytes hold nine doubles. */
    MX_CALIBRATION_DEPTH_INTRINSIC = 0,
    MX_CALIBRATION_DEPTH_DISTORTION = 1,
    MX_CALIBRATION_COLOR_INTRINSIC = 2,
    MX_CALIBRATION_COLOR_DISTORTION = 3,
    MX_CALIBRATION_ROTATION = 4,
    MX_CALIBRATION_TRANSLATION = 5,
    MX_CALIBRATION_E = 6,
    MX_CALIBRATION_F = 7
};

#ifdef __cplusplus
extern "C" {
#endif

/* Handle family: lifecycle and device list. */
MX_API int Mx2_Initialize(void);
/* MxShutdown calls this, then drops all index mappings even if it fails. */
MX_API int Mx2_Shutdown(void);
MX_API int Mx2_GetDeviceCount(uint32_t* count);
MX_API int Mx2_GetDeviceListInfo(MxDeviceInfo* list, uint32_t count);
/* index is unsigned, so MxOpenDevice refuses a negative device index before converting it. */
MX_API int Mx2_GetDeviceInfo(MxDeviceInfo* info, uint32_t index);
/* MxOpenDevice treats a null handle as a failure even when this returns MX_STATUS_OK. */
MX_API int Mx2_OpenDevice(const char* uri, MxDeviceHandle* handle);
/* MxCloseDevice drops its index mapping before calling this. */
MX_API int Mx2_CloseDevice(MxDeviceHandle handle);

/* Handle family: streaming and frames. */
MX_API int Mx2_StartStream(MxDeviceHandle handle, int session);
MX_API int Mx2_StopStream(MxDeviceHandle handle, int session);
MX_API int Mx2_ReadNextFrame(MxDeviceHandle handle, int session, uint32_t* frameReadyMask);
MX_API int Mx2_GetFrame(MxDeviceHandle handle, int session, MxFrameType type, MxFrame* frame);
MX_API int Mx2_GetFrameMode(MxDeviceHandle handle, int session, MxFrameType type, MxFrameMode* mode);
MX_API int Mx2_SetColorPixelFormat(MxDeviceHandle handle, int session, MxPixelFormat format);
MX_API int Mx2_SetIRPixelFormat(MxDeviceHandle handle, int session, int32_t format);
MX_API int Mx2_RegisterNotify(MxDeviceHandle handle, int session, MxFrameCallback callback);
MX_API int Mx2_UnRegisterNotify(MxDeviceHandle handle, int session);

/* Handle family: settings confirmed by the camera. */
MX_API int Mx2_GetDepthRange(MxDeviceHandle handle, int session, int32_t* range);
MX_API int Mx2_SetDepthRange(MxDeviceHandle handle, int session, int32_t range);
MX_API int Mx2_GetMeasuringRange(MxDeviceHandle handle, int session, int32_t depthRange, MxMeasuringRange* out);
MX_API int Mx2_SetDataMode(MxDeviceHandle handle, int session, MxDataMode mode);
MX_API int Mx2_GetDataMode(MxDeviceHandle handle, int session, MxDataMode* mode);
MX_API int Mx2_SetThreshold(MxDeviceHandle handle, int session, uint16_t threshold);
MX_API int Mx2_SetWDROutputMode(MxDeviceHandle handle, int session, MxWDROutputMode* mode);
MX_API int Mx2_GetWDROutputMode(MxDeviceHandle handle, int session, MxWDROutputMode* mode);

/* Handle family: camera settings. */
MX_API int Mx2_GetThreshold(MxDeviceHandle handle, int session, uint16_t* threshold);
MX_API int Mx2_SetPulseCount(MxDeviceHandle handle, int session, uint16_t pulseCount);
MX_API int Mx2_GetPulseCount(MxDeviceHandle handle, int session, uint16_t* pulseCount);
MX_API int Mx2_SetGMMGain(MxDeviceHandle handle, int session, MxGMMGain gain);
MX_API int Mx2_GetGMMGain(MxDeviceHandle handle, int session, uint16_t* gain);
MX_API int Mx2_SetConfidenceBit(MxDeviceHandle handle, int session, uint8_t bits);
MX_API int Mx2_GetConfidenceBit(MxDeviceHandle handle, int session, uint8_t* bits);
MX_API int Mx2_SetConfidenceWhich(MxDeviceHandle handle, int session, uint8_t which);
MX_API int Mx2_GetConfidenceWhich(MxDeviceHandle handle, int session, uint8_t* which);
MX_API int Mx2_SetSlaveModeEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetAntiInterferenceEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetWDRFusionThreshold(MxDeviceHandle handle, int session, uint16_t threshold1, uint16_t threshold2);
MX_API int Mx2_SetWDRStyle(MxDeviceHandle handle, int session, int32_t style);
MX_API int Mx2_SetRangeValue(MxDeviceHandle handle, int session, int32_t value1, int32_t value2, int32_t value3);
/* count is a uint8_t, so one call moves at most 255 registers. */
MX_API int Mx2_SetRegVal(MxDeviceHandle handle, int session, const uint16_t* addresses, const uint16_t* values,
                         uint8_t count);
MX_API int Mx2_GetRegVal(MxDeviceHandle handle, int session, const uint16_t* addresses, uint16_t* values,
                         uint8_t count);
MX_API int Mx2_SetLowPowerModeEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetRGBResolution(MxDeviceHandle handle, int session, MxRGBResolution resolution);
/* Gives the resolution as an int16_t, not as an MxRGBResolution. */
MX_API int Mx2_GetRGBResolution(MxDeviceHandle handle, int session, int16_t* resolution);
/* words: count 32-bit words; value: the camera's 16-bit plane value. */
MX_API int Mx2_SetPlaneCorrectionParam(MxDeviceHandle handle, int session, uint16_t value, const uint32_t* words,
                                       uint32_t count);
/* words holds capacity words; count receives the number of words the camera keeps. */
MX_API int Mx2_GetPlaneCorrectionParam(MxDeviceHandle handle, int session, uint16_t* value, uint32_t* words,
                                       int32_t capacity, int32_t* count);
MX_API int Mx2_SetRgbExplosureTimeAndGain(MxDeviceHandle handle, int session, float exposureTime, float gain);
MX_API int Mx2_GetRgbExplosureTimeAndGain(MxDeviceHandle handle, int session, float* exposureTime, float* gain);
MX_API int Mx2_SetRgbAecEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetTofAecEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetDepthFrameEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetIrFrameEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetRgbFrameEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetImageMirror(MxDeviceHandle handle, int session, int32_t value);
MX_API int Mx2_SetImageRotation(MxDeviceHandle handle, int session, int32_t value);
MX_API int Mx2_SetSaveComputeDepthTab(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetSaveRawBufferEnabled(MxDeviceHandle handle, int session, bool enabled);

/* Handle family: processing switches. */
MX_API int Mx2_SetComputeRealDepthCorrectionEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetComputeRealDepthCorrectionEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetRealDepthCorrectionEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_SetSmoothingFilterEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetSmoothingFilterEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetDepthDistortionCorrectionEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetDepthDistortionCorrectionEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetIrDistortionCorrectionEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetIrDistortionCorrectionEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetRGBDistortionCorrectionEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetRGBDistortionCorrectionEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetRGBCorrectionEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetRGBCorrectionEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetMapperEnabledDepthToRGB(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetMapperEnabledDepthToRGB(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetMapperEnabledRGBToDepth(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetMapperEnabledRGBToDepth(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetMapperEnabledRGBToIR(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetMapperEnabledRGBToIR(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetTimeFilterEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetTimeFilterEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetSpatialFilterEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetSpatialFilterEnabled(MxDeviceHandle handle, int session, bool* enabled);
MX_API int Mx2_SetSynchronizeEnabled(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_GetSynchronizeEnabled(MxDeviceHandle handle, int session, bool* enabled);

/* Handle family: device identity (reached through the property ids 11-14), mapping. */
MX_API int Mx2_GetDeviceSN(MxDeviceHandle handle, int session, void* buffer, int32_t* size);
MX_API int Mx2_SetDeviceSN(MxDeviceHandle handle, int session, const void* buffer, int32_t size);
MX_API int Mx2_GetDeviceMACAddr(MxDeviceHandle handle, int session, void* buffer, int32_t* size);
MX_API int Mx2_SetDeviceMACAddr(MxDeviceHandle handle, int session, const void* buffer, int32_t size);
MX_API int Mx2_GetDeviceSoftVer(MxDeviceHandle handle, int session, void* buffer, int32_t* size);
MX_API int Mx2_SetDeviceSoftVer(MxDeviceHandle handle, int session, const void* buffer, int32_t size);
MX_API int Mx2_GetDeviceUpgradeFlag(MxDeviceHandle handle, int session, void* buffer, int32_t* size);
MX_API int Mx2_SetDeviceUpgradeFlag(MxDeviceHandle handle, int session, const void* buffer, int32_t size);
/* The single-device mapping calls return MX_STATUS_NOT_SUPPORTED without calling these three. */
MX_API int Mx2_SetMapping(MxDeviceHandle handle, int session, bool enabled);
MX_API int Mx2_MappingInitialize(MxDeviceHandle handle, int session);
MX_API int Mx2_MappingShutdown(MxDeviceHandle handle, int session);

/* Handle family: generic properties (MxPropertyId). size: the buffer's capacity in, the bytes
   written out where the id has a fixed record. */
MX_API int Mx2_GetProperty(MxDeviceHandle handle, int session, int32_t id, void* buffer, int32_t* size);
/* Unlike the getter's, size is passed by value here, so the setter cannot report a byte count
   back. */
MX_API int Mx2_SetProperty(MxDeviceHandle handle, int session, int32_t id, const void* buffer, int32_t size);

/* Handle family: camera parameters and coordinate conversion. */
MX_API int Mx2_GetCameraParameters(MxDeviceHandle handle, int session, int32_t sensorType,
                                   MxCameraParameters* params);
MX_API int Mx2_GetCameraExtrinsicParameters(MxDeviceHandle handle, int session,
                                            MxCameraExtrinsicParameters* params);
/* These two and their single-device forms take count points. MxConvertDepthToWorld and
   MxConvertWorldToDepth pass a null handle here. */
MX_API int Mx2_ConvertDepthToWorld(MxDeviceHandle handle, int session, const MxDepthVector3* depth,
                                   MxVector3f* world, int32_t count, const MxCameraParameters* params);
MX_API int Mx2_ConvertWorldToDepth(MxDeviceHandle handle, int session, const MxVector3f* world,
                                   MxDepthVector3* depth, int32_t count, const MxCameraParameters* params);
/* world holds width x height points of the frame. */
MX_API int Mx2_ConvertDepthFrameToWorldVector(MxDeviceHandle handle, int session, const MxFrame* depthFrame,
                                              MxVector3f* world);

/* Handle family: firmware upgrade. */
MX_API int Mx2_StartUpgradeFirmWare(MxDeviceHandle handle, int session, const char* path);
MX_API int Mx2_SetUpgradeStatusCallback(MxDeviceHandle handle, int session, MxUpgradeStatusCallback callback);

/* Single-device family: a camera is addressed by its device index (see MxOpenDevice). */
MX_API int MxInitialize(void);
MX_API int MxShutdown(void);
MX_API int MxGetDeviceCount(uint32_t* count);
MX_API int MxOpenDevice(int32_t deviceIndex);
MX_API int MxCloseDevice(int32_t deviceIndex);
/* The single-device start and stop ignore frameType and act on session 0. */
MX_API int MxStartFrame(int32_t deviceIndex, int32_t frameType);
MX_API int MxStopFrame(int32_t deviceIndex, int32_t frameType);
MX_API int MxReadNextFrame(int32_t deviceIndex);
MX_API int MxGetFrame(int32_t deviceIndex, MxFrameType type, MxFrame* frame);
MX_API int MxGetFrameMode(int32_t deviceIndex, MxFrameType type, MxFrameMode* mode);
/* frameType is ignored here too. Only mode is read, and a null mode gives MX_STATUS_NULL_POINTER. */
MX_API int MxSetFrameMode(int32_t deviceIndex, int32_t frameType, const MxFrameMode* mode);
MX_API int MxSetColorPixelFormat(int32_t deviceIndex, MxPixelFormat format);
MX_API int MxRegisterNotify(int32_t deviceIndex, MxFrameCallback callback);
MX_API int MxUnRegisterNotify(int32_t deviceIndex);
MX_API int MxGetProperty(int32_t deviceIndex, int32_t id, void* buffer, int32_t* size);
MX_API int MxSetProperty(int32_t deviceIndex, int32_t id, const void* buffer, int32_t size);
MX_API int MxGetDepthRange(int32_t deviceIndex, int32_t* range);
MX_API int MxSetDepthRange(int32_t deviceIndex, int32_t range);
MX_API int MxGetMeasuringRange(int32_t deviceIndex, int32_t depthRange, MxMeasuringRange* out);
MX_API int MxSetDataMode(int32_t deviceIndex, MxDataMode mode);
MX_API int MxSetThreshold(int32_t deviceIndex, uint16_t threshold);
MX_API int MxGetThreshold(int32_t deviceIndex, uint16_t* threshold);
/* The only single-device function with no deviceIndex; it sets the pulse count through
   single::lastHandle(). */
MX_API int MxSetPulseCount(uint16_t pulseCount);
MX_API int MxGetPulseCount(int32_t deviceIndex, uint16_t* pulseCount);
MX_API int MxSetGMMGain(int32_t deviceIndex, MxGMMGain gain);
MX_API int MxGetGMMGain(int32_t deviceIndex, uint16_t* gain);
MX_API int MxSetConfidenceBit(int32_t deviceIndex, uint8_t bits);
MX_API int MxGetConfidenceBit(int32_t deviceIndex, uint8_t* bits);
MX_API int MxSetConfidenceWhich(int32_t deviceIndex, uint8_t which);
MX_API int MxGetConfidenceWhich(int32_t deviceIndex, uint8_t* which);
MX_API int MxSetSlaveModeEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetAntiInterferenceEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetWDROutputMode(int32_t deviceIndex, MxWDROutputMode* mode);
MX_API int MxGetWDROutputMode(int32_t deviceIndex, MxWDROutputMode* mode);
MX_API int MxSetWDRFusionThreshold(int32_t deviceIndex, uint16_t threshold1, uint16_t threshold2);
MX_API int MxSetWDRStyle(int32_t deviceIndex, int32_t style);
MX_API int MxSetRangeValue(int32_t deviceIndex, int32_t value1, int32_t value2, int32_t value3);
MX_API int MxSetRegVal(int32_t deviceIndex, const uint16_t* addresses, const uint16_t* values, uint8_t count);
MX_API int MxGetRegVal(int32_t deviceIndex, const uint16_t* addresses, uint16_t* values, uint8_t count);
MX_API int MxSetLowPowerModeEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetResolution(int32_t deviceIndex, int32_t resolution);
MX_API int MxGetResolution(int32_t deviceIndex, int16_t* resolution);
MX_API int MxSetPlaneCorrectionParam(int32_t deviceIndex, uint16_t value, const uint32_t* words, uint32_t count);
MX_API int MxGetPlaneCorrectionParam(int32_t deviceIndex, uint16_t* value, uint32_t* words, int32_t capacity,
                                     int32_t* count);
MX_API int MxSetRgbExplosureTimeAndGain(int32_t deviceIndex, float exposureTime, float gain);
MX_API int MxGetRgbExplosureTimeAndGain(int32_t deviceIndex, float* exposureTime, float* gain);
MX_API int MxSetRgbAecEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetTofAecEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetDepthFrameEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetIrFrameEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetRgbFrameEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetImageMirror(int32_t deviceIndex, int32_t value);
MX_API int MxSetImageRotation(int32_t deviceIndex, int32_t value);
MX_API int MxSetSaveRawBufferEnabled(int32_t deviceIndex, bool enabled);
/* filterType 0: compute-real-depth correction, 1: smoothing filter; other types do nothing. */
MX_API int MxSetFilter(int32_t deviceIndex, int32_t filterType, bool enabled);
MX_API int MxGetFilter(int32_t deviceIndex, int32_t filterType, bool* enabled);
MX_API int MxSetRealDepthCorrectionEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxSetComputeRealDepthCorrectionEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetComputeRealDepthCorrectionEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetSmoothingFilterEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetSmoothingFilterEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetDepthDistortionCorrectionEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetDepthDistortionCorrectionEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetIrDistortionCorrectionEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetIrDistortionCorrectionEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetRGBDistortionCorrectionEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetRGBDistortionCorrectionEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetRGBCorrectionEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetRGBCorrectionEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetMapperEnabledDepthToRGB(int32_t deviceIndex, bool enabled);
MX_API int MxGetMapperEnabledDepthToRGB(int32_t deviceIndex, bool* enabled);
MX_API int MxSetMapperEnabledRGBToDepth(int32_t deviceIndex, bool enabled);
MX_API int MxGetMapperEnabledRGBToDepth(int32_t deviceIndex, bool* enabled);
MX_API int MxSetMapperEnabledRGBToIR(int32_t deviceIndex, bool enabled);
MX_API int MxGetMapperEnabledRGBToIR(int32_t deviceIndex, bool* enabled);
MX_API int MxSetTimeFilterEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetTimeFilterEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetSpatialFilterEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetSpatialFilterEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxSetSynchronizeEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetSynchronizeEnabled(int32_t deviceIndex, bool* enabled);
MX_API int MxGetDeviceSN(int32_t deviceIndex, void* buffer, int32_t* size);
MX_API int MxSetDeviceSN(int32_t deviceIndex, const void* buffer, int32_t size);
MX_API int MxGetDeviceMACAddr(int32_t deviceIndex, void* buffer, int32_t* size);
MX_API int MxSetDeviceMACAddr(int32_t deviceIndex, const void* buffer, int32_t size);
MX_API int MxGetDeviceSoftVer(int32_t deviceIndex, void* buffer, int32_t* size);
MX_API int MxSetDeviceSoftVer(int32_t deviceIndex, const void* buffer, int32_t size);
MX_API int MxGetDeviceUpgradeFlag(int32_t deviceIndex, void* buffer, int32_t* size);
MX_API int MxSetDeviceUpgradeFlag(int32_t deviceIndex, const void* buffer, int32_t size);
MX_API int MxSetAudioRecordEnabled(int32_t deviceIndex, bool enabled);
MX_API int MxGetImu(int32_t deviceIndex, void* data);
MX_API int MxGetImuWithParams(int32_t deviceIndex, void* data, void* params);
MX_API int MxSetMapping(int32_t deviceIndex, bool enabled);
MX_API int MxMappingInitialize(int32_t deviceIndex);
MX_API int MxMappingShutdown(int32_t deviceIndex);
MX_API int MxGetCameraParameters(int32_t deviceIndex, int32_t sensorType, MxCameraParameters* params);
MX_API int MxGetCameraExtrinsicParameters(int32_t deviceIndex, MxCameraExtrinsicParameters* params);
MX_API int MxConvertDepthToWorld(int32_t deviceIndex, const MxDepthVector3* depth, MxVector3f* world, int32_t count,
                                 const MxCameraParameters* params);
MX_API int MxConvertWorldToDepth(int32_t deviceIndex, const MxVector3f* world, MxDepthVector3* depth, int32_t count,
                                 const MxCameraParameters* params);
MX_API int MxConvertDepthFrameToWorldVector(int32_t deviceIndex, const MxFrame* depthFrame, MxVector3f* world);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* These checks are compiled only as C++, and they fail the build if a field or the packing changes
   the layout clients rely on. Here 4 + 4 + 256 + 3 × 16 + 2 + 4 = 318. */
static_assert(sizeof(MxDeviceInfo) == 318, "MxDeviceInfo layout");
/* An MxFrame has 13 bytes before the pointer and 16 after it, so its size is 29 + sizeof(void*):
   37 bytes on 64-bit and 33 on 32-bit. */
static_assert(sizeof(MxFrame) == 29 + sizeof(void*), "MxFrame layout");
static_assert(offsetof(MxFrame, pFrameData) == 13, "MxFrame layout");
static_assert(offsetof(MxFrame, dataLen) == 13 + sizeof(void*), "MxFrame layout");
static_assert(offsetof(MxFrame, height) == 27 + sizeof(void*), "MxFrame layout");
static_assert(sizeof(MxFrameMode) == 16, "MxFrameMode layout");
/* MxMeasuringRange is 1 + 3 × 3 × 2 = 19 bytes, and MxWDROutputMode below is 4 + 3 × (4 + 1) = 19. */
static_assert(sizeof(MxMeasuringRange) == 19, "MxMeasuringRange layout");
static_assert(sizeof(MxWDROutputMode) == 19, "MxWDROutputMode layout");
static_assert(sizeof(MxGMMGain) == 3, "MxGMMGain layout");
/* Both are 96 bytes: 4 + 8 doubles here and 9 + 3 in the extrinsic record. */
static_assert(sizeof(MxCameraParameters) == 96, "MxCameraParameters layout");
static_assert(sizeof(MxCameraExtrinsicParameters) == 96, "MxCameraExtrinsicParameters layout");
/* Without pack(1), int32_t alignment would pad this record from 10 to 12 bytes. */
static_assert(sizeof(MxDepthVector3) == 10, "MxDepthVector3 layout");
static_assert(sizeof(MxVector3f) == 12, "MxVector3f layout");
/* Six frames plus six one-byte flags, which with 37-byte frames comes to 228 bytes. */
static_assert(sizeof(MxCallbackFrameSet) == 6 * sizeof(MxFrame) + 6, "MxCallbackFrameSet layout");
#endif

#endif /* MORVEX_API_H */
