// Single-device family: lifecycle, frames and the functions with rules of their own. Every
// function addresses the handle of its device index (see api/SingleDevice.h) and session 0.
#include "api/RgbResolution.h"
#include "api/SingleDevice.h"
#include "device/LogCustom.h"
#include "morvex_api.h"

using single::handleFor;

extern "C" {

MX_API int MxInitialize(void) {
    return Mx2_Initialize();
}

MX_API int MxShutdown(void) {
    const int rc = Mx2_Shutdown();
    // The index mappings are dropped whether or not Mx2_Shutdown succeeded, and the caller still
    // gets Mx2_Shutdown's code.
    single::forgetAll();
    return rc;
}

MX_API int MxGetDeviceCount(uint32_t* count) {
    return Mx2_GetDeviceCount(count);
}

MX_API int MxOpenDevice(int32_t deviceIndex) {
    MxDeviceInfo info{};
    MxDeviceHandle handle = nullptr;
    // A negative index is refused before the cast, which would turn -1 into 4294967295. The three
    // steps run in order and stop at the first failure, whose own code is replaced by
    // MX_STATUS_INTERNAL_ERROR. A null handle that comes with an OK status also fails.
    if (deviceIndex < 0 || Mx2_GetDeviceInfo(&info, static_cast<uint32_t>(deviceIndex)) != MX_STATUS_OK ||
        Mx2_OpenDevice(info.uri, &handle) != MX_STATUS_OK || handle == nullptr) {
        MX_LOG("device %d is not opened.\n", deviceIndex);
        // A failed open also drops any mapping the index held before.
        single::forget(deviceIndex);
        return MX_STATUS_INTERNAL_ERROR;
    }
    single::remember(deviceIndex, handle);
    return MX_STATUS_OK;
}

// Closes the camera the index addresses, once: a camera opened again under its index is one device,
// and an index with nothing to close gives -3.
MX_API int MxCloseDevice(int32_t deviceIndex) {
    const MxDeviceHandle handle = handleFor(deviceIndex);
    // The mapping is dropped before the close, so the index is released even when Mx2_CloseDevice
    // then fails.
    single::forget(deviceIndex);
    if (handle == nullptr) return MX_STATUS_INVALID_HANDLE;
    return Mx2_CloseDevice(handle);
}

// The frame-type argument is unnamed and ignored, so session 0's stream is started whatever type
// is passed. MxStopFrame below ignores it the same way.
MX_API int MxStartFrame(int32_t deviceIndex, int32_t) {
    return Mx2_StartStream(handleFor(deviceIndex), 0);
}

MX_API int MxStopFrame(int32_t deviceIndex, int32_t) {
    return Mx2_StopStream(handleFor(deviceIndex), 0);
}

// This family has no mask to say that nothing new came, so a read that brought no frame is a failed
// read: the caller never takes the frames of an earlier read for new ones.
MX_API int MxReadNextFrame(int32_t deviceIndex) {
    uint32_t mask = 0;
    const int rc = Mx2_ReadNextFrame(handleFor(deviceIndex), 0, &mask);
    // Example: rc 0 with mask 0x05 returns 0, and rc 0 with mask 0 returns -11. Any non-OK rc is
    // returned unchanged, whatever the mask holds.
    if (rc == MX_STATUS_OK && mask == 0) return MX_STATUS_FRAME_READ_FAILED;
    return rc;
}

MX_API int MxGetFrame(int32_t deviceIndex, MxFrameType type, MxFrame* frame) {
    return Mx2_GetFrame(handleFor(deviceIndex), 0, type, frame);
}

MX_API int MxGetFrameMode(int32_t deviceIndex, MxFrameType type, MxFrameMode* mode) {
    return Mx2_GetFrameMode(handleFor(deviceIndex), 0, type, mode);
}

MX_API int MxSetFrameMode(int32_t deviceIndex, int32_t, const MxFrameMode* mode) {
    // The frame type is ignored. The mode reaches the camera only as the RGB resolution that
    // api::resolutionOfFrameMode derives from it. The null check comes first because *mode is
    // read.
    if (mode == nullptr) {
        MX_LOG("mode is NULL.\n");
        return MX_STATUS_NULL_POINTER;
    }
    return Mx2_SetRGBResolution(handleFor(deviceIndex), 0,
                                static_cast<MxRGBResolution>(api::resolutionOfFrameMode(*mode)));
}

MX_API int MxSetColorPixelFormat(int32_t deviceIndex, MxPixelFormat format) {
    return Mx2_SetColorPixelFormat(handleFor(deviceIndex), 0, format);
}

MX_API int MxRegisterNotify(int32_t deviceIndex, MxFrameCallback callback) {
    return Mx2_RegisterNotify(handleFor(deviceIndex), 0, callback);
}

MX_API int MxUnRegisterNotify(int32_t deviceIndex) {
    return Mx2_UnRegisterNotify(handleFor(deviceIndex), 0);
}

MX_API int MxSetPulseCount(uint16_t pulseCount) {
    // This function takes no device index, so it addresses whichever handle single::lastHandle()
    // gives rather than a chosen camera.
    return Mx2_SetPulseCount(single::lastHandle(), 0, pulseCount);
}

MX_API int MxSetResolution(int32_t deviceIndex, int32_t resolution) {
    // The integer is cast to MxRGBResolution without a range check; 0 to 3 are the named values.
    return Mx2_SetRGBResolution(handleFor(deviceIndex), 0, static_cast<MxRGBResolution>(resolution));
}

MX_API int MxGetResolution(int32_t deviceIndex, int16_t* resolution) {
    return Mx2_GetRGBResolution(handleFor(deviceIndex), 0, resolution);
}

MX_API int MxSetFilter(int32_t deviceIndex, int32_t filterType, bool enabled) {
    MX_LOG("is invalid\n");
    switch (filterType) {
        case 0:
            return Mx2_SetComputeRealDepthCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
        case 1:
            return Mx2_SetSmoothingFilterEnabled(handleFor(deviceIndex), 0, enabled);
        // Any other type returns success without a camera call, so OK does not mean that a filter
        // changed.
        default:
            return MX_STATUS_OK;
    }
}

MX_API int MxGetFilter(int32_t deviceIndex, int32_t filterType, bool* enabled) {
    MX_LOG("is invalid\n");
    switch (filterType) {
        case 0:
            return Mx2_GetComputeRealDepthCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
        case 1:
            return Mx2_GetSmoothingFilterEnabled(handleFor(deviceIndex), 0, enabled);
        // For any other type *enabled is left as the caller set it, yet the call still returns OK.
        default:
            return MX_STATUS_OK;
    }
}

// The identity getters and setters go through the generic property calls with the fixed ids 11 to
// 14, not through the Mx2 functions named after each field.
MX_API int MxGetDeviceUpgradeFlag(int32_t deviceIndex, void* buffer, int32_t* size) {
    return Mx2_GetProperty(handleFor(deviceIndex), 0, MxPropertyUpgradeFlag, buffer, size);
}

MX_API int MxSetDeviceUpgradeFlag(int32_t deviceIndex, const void* buffer, int32_t size) {
    return Mx2_SetProperty(handleFor(deviceIndex), 0, MxPropertyUpgradeFlag, buffer, size);
}

MX_API int MxGetDeviceSN(int32_t deviceIndex, void* buffer, int32_t* size) {
    return Mx2_GetProperty(handleFor(deviceIndex), 0, MxPropertyDeviceSN, buffer, size);
}

MX_API int MxSetDeviceSN(int32_t deviceIndex, const void* buffer, int32_t size) {
    return Mx2_SetProperty(handleFor(deviceIndex), 0, MxPropertyDeviceSN, buffer, size);
}

MX_API int MxGetDeviceMACAddr(int32_t deviceIndex, void* buffer, int32_t* size) {
    return Mx2_GetProperty(handleFor(deviceIndex), 0, MxPropertyMACAddress, buffer, size);
}

MX_API int MxSetDeviceMACAddr(int32_t deviceIndex, const void* buffer, int32_t size) {
    return Mx2_SetProperty(handleFor(deviceIndex), 0, MxPropertyMACAddress, buffer, size);
}

MX_API int MxGetDeviceSoftVer(int32_t deviceIndex, void* buffer, int32_t* size) {
    return Mx2_GetProperty(handleFor(deviceIndex), 0, MxPropertySoftwareVersion, buffer, size);
}

MX_API int MxSetDeviceSoftVer(int32_t deviceIndex, const void* buffer, int32_t size) {
    return Mx2_SetProperty(handleFor(deviceIndex), 0, MxPropertySoftwareVersion, buffer, size);
}

// Logs and returns success without touching the camera. The two IMU readers below also return OK
// and leave their buffers unwritten.
MX_API int MxSetAudioRecordEnabled(int32_t, bool) {
    MX_LOG("is invalid\n");
    return MX_STATUS_OK;
}

MX_API int MxGetImu(int32_t, void*) {
    return MX_STATUS_OK;
}

MX_API int MxGetImuWithParams(int32_t, void*, void*) {
    return MX_STATUS_OK;
}

// Mapping control answers MX_STATUS_NOT_SUPPORTED here and in the two functions below, with no
// camera call.
MX_API int MxSetMapping(int32_t, bool) {
    return MX_STATUS_NOT_SUPPORTED;
}

MX_API int MxMappingInitialize(int32_t) {
    return MX_STATUS_NOT_SUPPORTED;
}

MX_API int MxMappingShutdown(int32_t) {
    return MX_STATUS_NOT_SUPPORTED;
}

MX_API int MxConvertDepthToWorld(int32_t, const MxDepthVector3* depth, MxVector3f* world, int32_t count,
                                 const MxCameraParameters* params) {
    // The device index is ignored and a null handle with session 0 is passed, so only the points,
    // the count and the params supplied reach the conversion.
    return Mx2_ConvertDepthToWorld(nullptr, 0, depth, world, count, params);
}

MX_API int MxConvertWorldToDepth(int32_t, const MxVector3f* world, MxDepthVector3* depth, int32_t count,
                                 const MxCameraParameters* params) {
    return Mx2_ConvertWorldToDepth(nullptr, 0, world, depth, count, params);
}

MX_API int MxConvertDepthFrameToWorldVector(int32_t deviceIndex, const MxFrame* depthFrame,
                                            MxVector3f* world) {
    // Unlike the two conversions above, this one uses the handle of its index.
    return Mx2_ConvertDepthFrameToWorldVector(handleFor(deviceIndex), 0, depthFrame, world);
}

}  // extern "C"
