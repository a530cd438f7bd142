/* Public interface of the Morvex time-of-flight camera SDK. */
#ifndef MORVEX_API_H
#define MORVEX_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(MORVEX_API_BUILD)
#define MX_API __attribute__((visibility("default")))
#else
#define MX_API
#endif

#ifdef __cplusplus
#define MX_EXTERN_C extern "C"
#else
#define MX_EXTERN_C
#endif

#pragma pack(push, 1)

/* Status codes returned by every exported function. */
typedef enum MxReturnStatus {
    MX_STATUS_OK = 0,
    MX_STATUS_FAILED = -1,
    MX_STATUS_INVALID_HANDLE = -3,
    MX_STATUS_INVALID_ARGUMENT = -4,
    MX_STATUS_NO_DATA = -5,
    MX_STATUS_PROPERTY_NOT_READABLE = -6,
    MX_STATUS_PROPERTY_NOT_WRITABLE = -7,
    MX_STATUS_PROPERTY_BUFFER_MISSING = -8,
    MX_STATUS_FRAME_READ_FAILED = -11,
    MX_STATUS_NULL_POINTER = -12,
    MX_STATUS_INTERNAL_ERROR = -13,
    MX_STATUS_INVALID_SENSOR = -14,
    MX_STATUS_INVALID_SIZE = -15,
    MX_STATUS_UPGRADE_CHECK_FAILED = -16,
    MX_STATUS_UPGRADE_IMAGE_REJECTED = -17,
    MX_STATUS_UPGRADE_PATH_TOO_LONG = -18,
    MX_STATUS_UPGRADE_NO_CALLBACK = -19,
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
    MX_FRAME_READY_DEPTH = 0x01,
    MX_FRAME_READY_IR = 0x02,
    MX_FRAME_READY_RGB = 0x04,
    MX_FRAME_READY_MAPPED_RGB = 0x08,
    MX_FRAME_READY_MAPPED_DEPTH = 0x10,
    MX_FRAME_READY_MAPPED_IR = 0x20,
    MX_FRAME_READY_WDR_DEPTH = 0x80
};

typedef enum MxPixelFormat {
    MxPixelFormatDepth16 = 0,
    MxPixelFormatGray16 = 1,
    MxPixelFormatGray8 = 2,
    MxPixelFormatRGB888 = 3,
    MxPixelFormatBGR888 = 4
} MxPixelFormat;

typedef enum MxRGBResolution {
    MxRGB_1920_1080 = 0,
    MxRGB_1280_720 = 1,
    MxRGB_640_480 = 2,
    MxRGB_640_360 = 3
} MxRGBResolution;

typedef uint8_t MxDataMode;

/* Generic property ids of the property get and set functions. */
typedef enum MxPropertyId {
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
    MxPropertyPulseCount = (int32_t)0xFFFFFFFD,
    MxPropertyThreshold = (int32_t)0xFFFFFFFE,
    MxPropertyNoOperation = (int32_t)0xFFFFFFFF
} MxPropertyId;

/* Public description of one camera. */
typedef struct MxDeviceInfo {
    int32_t sessionCount;
    int32_t deviceType;
    char uri[256];
    char text1[16];
    char text2[16];
    char text3[16];
    uint16_t value16;
    int32_t state;
} MxDeviceInfo;

/* Public frame record; pFrameData points into SDK-owned memory. */
typedef struct MxFrame {
    uint32_t frameIndex;
    int32_t frameType;
    int32_t pixelFormat;
    uint8_t syncFlag;
    uint8_t* pFrameData;
    uint32_t dataLen;
    float reserved;
    uint32_t depthRange;
    uint16_t width;
    uint16_t height;
} MxFrame;

typedef struct MxFrameMode {
    int32_t pixelFormat;
    int32_t resolutionWidth;
    int32_t resolutionHeight;
    int32_t fps;
} MxFrameMode;

/* Limits of one range group (near, middle, far), millimetres. */
typedef struct MxMeasuringRange {
    uint8_t rangeGroup;
    uint16_t maxDepth[3];
    uint16_t effectiveMaxDepth[3];
    uint16_t effectiveMinDepth[3];
} MxMeasuringRange;

typedef struct MxWDROutputMode {
    int32_t totalRange;
    int32_t range1;
    uint8_t range1Count;
    int32_t range2;
    uint8_t range2Count;
    int32_t range3;
    uint8_t range3Count;
} MxWDROutputMode;

typedef struct MxGMMGain {
    uint16_t gain;
    uint8_t option;
} MxGMMGain;

typedef struct MxCameraParameters {
    double fx;
    double fy;
    double cx;
    double cy;
    double distortion[8];
} MxCameraParameters;

typedef struct MxCameraExtrinsicParameters {
    double rotation[9];
    double translation[3];
} MxCameraExtrinsicParameters;

typedef struct MxDepthVector3 {
    int32_t depthX;
    int32_t depthY;
    uint16_t depthZ;
} MxDepthVector3;

typedef struct MxVector3f {
    float x;
    float y;
    float z;
} MxVector3f;

/* The frame set handed to a registered frame callback. */
typedef struct MxCallbackFrameSet {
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

#ifdef __cplusplus
extern "C" {
#endif

/* Handle family: lifecycle and device list. */
MX_API int Mx2_Initialize(void);
MX_API int Mx2_Shutdown(void);
MX_API int Mx2_GetDeviceCount(uint32_t* count);
MX_API int Mx2_GetDeviceListInfo(MxDeviceInfo* list, uint32_t count);
MX_API int Mx2_GetDeviceInfo(MxDeviceInfo* info, uint32_t index);
MX_API int Mx2_OpenDevice(const char* uri, MxDeviceHandle* handle);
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

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(MxDeviceInfo) == 318, "MxDeviceInfo layout");
static_assert(sizeof(MxFrame) == 29 + sizeof(void*), "MxFrame layout");
static_assert(offsetof(MxFrame, pFrameData) == 13, "MxFrame layout");
static_assert(offsetof(MxFrame, dataLen) == 13 + sizeof(void*), "MxFrame layout");
static_assert(offsetof(MxFrame, height) == 27 + sizeof(void*), "MxFrame layout");
static_assert(sizeof(MxFrameMode) == 16, "MxFrameMode layout");
static_assert(sizeof(MxMeasuringRange) == 19, "MxMeasuringRange layout");
static_assert(sizeof(MxWDROutputMode) == 19, "MxWDROutputMode layout");
static_assert(sizeof(MxGMMGain) == 3, "MxGMMGain layout");
static_assert(sizeof(MxCameraParameters) == 96, "MxCameraParameters layout");
static_assert(sizeof(MxCameraExtrinsicParameters) == 96, "MxCameraExtrinsicParameters layout");
static_assert(sizeof(MxDepthVector3) == 10, "MxDepthVector3 layout");
static_assert(sizeof(MxVector3f) == 12, "MxVector3f layout");
static_assert(sizeof(MxCallbackFrameSet) == 6 * sizeof(MxFrame) + 6, "MxCallbackFrameSet layout");
#endif

#endif /* MORVEX_API_H */
