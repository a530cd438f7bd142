// Single-device family: the functions that forward to the handle function of the same name with
// the handle of their device index and session 0.
#include "api/SingleDevice.h"
#include "morvex_api.h"

using single::handleFor;

extern "C" {

MX_API int MxGetProperty(int32_t deviceIndex, int32_t id, void* buffer, int32_t* size) {
    return Mx2_GetProperty(handleFor(deviceIndex), 0, id, buffer, size);
}

MX_API int MxSetProperty(int32_t deviceIndex, int32_t id, const void* buffer, int32_t size) {
    return Mx2_SetProperty(handleFor(deviceIndex), 0, id, buffer, size);
}

MX_API int MxGetDepthRange(int32_t deviceIndex, int32_t* range) {
    return Mx2_GetDepthRange(handleFor(deviceIndex), 0, range);
}

MX_API int MxSetDepthRange(int32_t deviceIndex, int32_t range) {
    return Mx2_SetDepthRange(handleFor(deviceIndex), 0, range);
}

MX_API int MxGetMeasuringRange(int32_t deviceIndex, int32_t depthRange, MxMeasuringRange* out) {
    return Mx2_GetMeasuringRange(handleFor(deviceIndex), 0, depthRange, out);
}

MX_API int MxSetDataMode(int32_t deviceIndex, MxDataMode mode) {
    return Mx2_SetDataMode(handleFor(deviceIndex), 0, mode);
}

MX_API int MxSetThreshold(int32_t deviceIndex, uint16_t threshold) {
    return Mx2_SetThreshold(handleFor(deviceIndex), 0, threshold);
}

MX_API int MxGetThreshold(int32_t deviceIndex, uint16_t* threshold) {
    return Mx2_GetThreshold(handleFor(deviceIndex), 0, threshold);
}

MX_API int MxGetPulseCount(int32_t deviceIndex, uint16_t* pulseCount) {
    return Mx2_GetPulseCount(handleFor(deviceIndex), 0, pulseCount);
}

MX_API int MxSetGMMGain(int32_t deviceIndex, MxGMMGain gain) {
    return Mx2_SetGMMGain(handleFor(deviceIndex), 0, gain);
}

MX_API int MxGetGMMGain(int32_t deviceIndex, uint16_t* gain) {
    return Mx2_GetGMMGain(handleFor(deviceIndex), 0, gain);
}

MX_API int MxSetConfidenceBit(int32_t deviceIndex, uint8_t bits) {
    return Mx2_SetConfidenceBit(handleFor(deviceIndex), 0, bits);
}

MX_API int MxGetConfidenceBit(int32_t deviceIndex, uint8_t* bits) {
    return Mx2_GetConfidenceBit(handleFor(deviceIndex), 0, bits);
}

MX_API int MxSetConfidenceWhich(int32_t deviceIndex, uint8_t which) {
    return Mx2_SetConfidenceWhich(handleFor(deviceIndex), 0, which);
}

MX_API int MxGetConfidenceWhich(int32_t deviceIndex, uint8_t* which) {
    return Mx2_GetConfidenceWhich(handleFor(deviceIndex), 0, which);
}

MX_API int MxSetSlaveModeEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetSlaveModeEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetAntiInterferenceEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetAntiInterferenceEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetWDROutputMode(int32_t deviceIndex, MxWDROutputMode* mode) {
    return Mx2_SetWDROutputMode(handleFor(deviceIndex), 0, mode);
}

MX_API int MxGetWDROutputMode(int32_t deviceIndex, MxWDROutputMode* mode) {
    return Mx2_GetWDROutputMode(handleFor(deviceIndex), 0, mode);
}

MX_API int MxSetWDRFusionThreshold(int32_t deviceIndex, uint16_t threshold1, uint16_t threshold2) {
    return Mx2_SetWDRFusionThreshold(handleFor(deviceIndex), 0, threshold1, threshold2);
}

MX_API int MxSetWDRStyle(int32_t deviceIndex, int32_t style) {
    return Mx2_SetWDRStyle(handleFor(deviceIndex), 0, style);
}

MX_API int MxSetRangeValue(int32_t deviceIndex, int32_t value1, int32_t value2, int32_t value3) {
    return Mx2_SetRangeValue(handleFor(deviceIndex), 0, value1, value2, value3);
}

MX_API int MxSetRegVal(int32_t deviceIndex, const uint16_t* addresses, const uint16_t* values,
                       uint8_t count) {
    return Mx2_SetRegVal(handleFor(deviceIndex), 0, addresses, values, count);
}

MX_API int MxGetRegVal(int32_t deviceIndex, const uint16_t* addresses, uint16_t* values, uint8_t count) {
    return Mx2_GetRegVal(handleFor(deviceIndex), 0, addresses, values, count);
}

MX_API int MxSetLowPowerModeEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetLowPowerModeEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetPlaneCorrectionParam(int32_t deviceIndex, uint16_t value, const uint32_t* words,
                                     uint32_t count) {
    return Mx2_SetPlaneCorrectionParam(handleFor(deviceIndex), 0, value, words, count);
}

MX_API int MxGetPlaneCorrectionParam(int32_t deviceIndex, uint16_t* value, uint32_t* words, int32_t capacity,
                                     int32_t* count) {
    return Mx2_GetPlaneCorrectionParam(handleFor(deviceIndex), 0, value, words, capacity, count);
}

MX_API int MxSetRgbExplosureTimeAndGain(int32_t deviceIndex, float exposureTime, float gain) {
    return Mx2_SetRgbExplosureTimeAndGain(handleFor(deviceIndex), 0, exposureTime, gain);
}

MX_API int MxGetRgbExplosureTimeAndGain(int32_t deviceIndex, float* exposureTime, float* gain) {
    return Mx2_GetRgbExplosureTimeAndGain(handleFor(deviceIndex), 0, exposureTime, gain);
}

MX_API int MxSetRgbAecEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetRgbAecEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetTofAecEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetTofAecEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetDepthFrameEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetDepthFrameEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetIrFrameEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetIrFrameEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetRgbFrameEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetRgbFrameEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetImageMirror(int32_t deviceIndex, int32_t value) {
    return Mx2_SetImageMirror(handleFor(deviceIndex), 0, value);
}

MX_API int MxSetImageRotation(int32_t deviceIndex, int32_t value) {
    return Mx2_SetImageRotation(handleFor(deviceIndex), 0, value);
}

MX_API int MxSetSaveRawBufferEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetSaveRawBufferEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetRealDepthCorrectionEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetRealDepthCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetCameraParameters(int32_t deviceIndex, int32_t sensorType, MxCameraParameters* params) {
    return Mx2_GetCameraParameters(handleFor(deviceIndex), 0, sensorType, params);
}

MX_API int MxGetCameraExtrinsicParameters(int32_t deviceIndex, MxCameraExtrinsicParameters* params) {
    return Mx2_GetCameraExtrinsicParameters(handleFor(deviceIndex), 0, params);
}

MX_API int MxSetComputeRealDepthCorrectionEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetComputeRealDepthCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetComputeRealDepthCorrectionEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetComputeRealDepthCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetSmoothingFilterEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetSmoothingFilterEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetSmoothingFilterEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetSmoothingFilterEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetDepthDistortionCorrectionEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetDepthDistortionCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetDepthDistortionCorrectionEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetDepthDistortionCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetIrDistortionCorrectionEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetIrDistortionCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetIrDistortionCorrectionEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetIrDistortionCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetRGBDistortionCorrectionEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetRGBDistortionCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetRGBDistortionCorrectionEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetRGBDistortionCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetRGBCorrectionEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetRGBCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetRGBCorrectionEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetRGBCorrectionEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetMapperEnabledDepthToRGB(int32_t deviceIndex, bool enabled) {
    return Mx2_SetMapperEnabledDepthToRGB(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetMapperEnabledDepthToRGB(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetMapperEnabledDepthToRGB(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetMapperEnabledRGBToDepth(int32_t deviceIndex, bool enabled) {
    return Mx2_SetMapperEnabledRGBToDepth(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetMapperEnabledRGBToDepth(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetMapperEnabledRGBToDepth(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetMapperEnabledRGBToIR(int32_t deviceIndex, bool enabled) {
    return Mx2_SetMapperEnabledRGBToIR(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetMapperEnabledRGBToIR(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetMapperEnabledRGBToIR(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetTimeFilterEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetTimeFilterEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetTimeFilterEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetTimeFilterEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetSpatialFilterEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetSpatialFilterEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetSpatialFilterEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetSpatialFilterEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxSetSynchronizeEnabled(int32_t deviceIndex, bool enabled) {
    return Mx2_SetSynchronizeEnabled(handleFor(deviceIndex), 0, enabled);
}

MX_API int MxGetSynchronizeEnabled(int32_t deviceIndex, bool* enabled) {
    return Mx2_GetSynchronizeEnabled(handleFor(deviceIndex), 0, enabled);
}

}  // extern "C"
