// Single-device family: the functions that forward to the handle function of the same name with
// the handle of their device index and session 0.
#include "api/SingleDevice.h"
#include "morvex_api.h"

using single::handleFor;

// Mx<name>(deviceIndex, params) returns Mx2_<name>(handle of deviceIndex, 0, args). The
// declarations in the public header hold every definition to its signature.
#define MX_EXPAND(...) __VA_ARGS__
// MX_EXPAND drops the outer parentheses of a list, so (int32_t range) becomes the parameters after
// deviceIndex. Example: MX_FORWARD(SetDepthRange, (int32_t range), (range)) yields
// MxSetDepthRange(int32_t deviceIndex, int32_t range), which returns
// Mx2_SetDepthRange(handleFor(deviceIndex), 0, range). The arguments follow a comma after 0, so a
// function with no arguments of its own cannot use this macro. The ## pastes need name to be a
// bare token.
#define MX_FORWARD(name, params, args)                         \
    MX_API int Mx##name(int32_t deviceIndex, MX_EXPAND params) { \
        return Mx2_##name(handleFor(deviceIndex), 0, MX_EXPAND args); \
    }
// A switch's setter and getter: Set<name>(bool) and Get<name>(bool*).
#define MX_FORWARD_SWITCH(name)                          \
    MX_FORWARD(Set##name, (bool enabled), (enabled)) \
    MX_FORWARD(Get##name, (bool* enabled), (enabled))

extern "C" {

// The list holds only plain forwards. MxSetPulseCount, which picks its handle through
// single::lastHandle(), and the functions that check or ignore their input are written out in
// MxSingleDevice.cpp. Each MX_FORWARD_SWITCH line defines two functions; for example,
// TimeFilterEnabled gives MxSetTimeFilterEnabled(int32_t, bool) and
// MxGetTimeFilterEnabled(int32_t, bool*), each forwarding to the Mx2 function with the same
// suffix. A parameter spelled (int32_t * range) differs only in spacing and declares a pointer.
MX_FORWARD(GetProperty, (int32_t id, void* buffer, int32_t* size), (id, buffer, size))
MX_FORWARD(SetProperty, (int32_t id, const void* buffer, int32_t size), (id, buffer, size))
MX_FORWARD(GetDepthRange, (int32_t * range), (range))
MX_FORWARD(SetDepthRange, (int32_t range), (range))
MX_FORWARD(GetMeasuringRange, (int32_t depthRange, MxMeasuringRange* out), (depthRange, out))
MX_FORWARD(SetDataMode, (MxDataMode mode), (mode))
MX_FORWARD(SetThreshold, (uint16_t threshold), (threshold))
MX_FORWARD(GetThreshold, (uint16_t * threshold), (threshold))
MX_FORWARD(GetPulseCount, (uint16_t * pulseCount), (pulseCount))
MX_FORWARD(SetGMMGain, (MxGMMGain gain), (gain))
MX_FORWARD(GetGMMGain, (uint16_t * gain), (gain))
MX_FORWARD(SetConfidenceBit, (uint8_t bits), (bits))
MX_FORWARD(GetConfidenceBit, (uint8_t * bits), (bits))
MX_FORWARD(SetConfidenceWhich, (uint8_t which), (which))
MX_FORWARD(GetConfidenceWhich, (uint8_t * which), (which))
MX_FORWARD(SetSlaveModeEnabled, (bool enabled), (enabled))
MX_FORWARD(SetAntiInterferenceEnabled, (bool enabled), (enabled))
MX_FORWARD(SetWDROutputMode, (MxWDROutputMode * mode), (mode))
MX_FORWARD(GetWDROutputMode, (MxWDROutputMode * mode), (mode))
MX_FORWARD(SetWDRFusionThreshold, (uint16_t threshold1, uint16_t threshold2), (threshold1, threshold2))
MX_FORWARD(SetWDRStyle, (int32_t style), (style))
MX_FORWARD(SetRangeValue, (int32_t value1, int32_t value2, int32_t value3), (value1, value2, value3))
MX_FORWARD(SetRegVal, (const uint16_t* addresses, const uint16_t* values, uint8_t count),
           (addresses, values, count))
MX_FORWARD(GetRegVal, (const uint16_t* addresses, uint16_t* values, uint8_t count), (addresses, values, count))
MX_FORWARD(SetLowPowerModeEnabled, (bool enabled), (enabled))
MX_FORWARD(SetPlaneCorrectionParam, (uint16_t value, const uint32_t* words, uint32_t count),
           (value, words, count))
MX_FORWARD(GetPlaneCorrectionParam, (uint16_t * value, uint32_t* words, int32_t capacity, int32_t* count),
           (value, words, capacity, count))
MX_FORWARD(SetRgbExplosureTimeAndGain, (float exposureTime, float gain), (exposureTime, gain))
MX_FORWARD(GetRgbExplosureTimeAndGain, (float* exposureTime, float* gain), (exposureTime, gain))
MX_FORWARD(SetRgbAecEnabled, (bool enabled), (enabled))
MX_FORWARD(SetTofAecEnabled, (bool enabled), (enabled))
MX_FORWARD(SetDepthFrameEnabled, (bool enabled), (enabled))
MX_FORWARD(SetIrFrameEnabled, (bool enabled), (enabled))
MX_FORWARD(SetRgbFrameEnabled, (bool enabled), (enabled))
MX_FORWARD(SetImageMirror, (int32_t value), (value))
MX_FORWARD(SetImageRotation, (int32_t value), (value))
MX_FORWARD(SetSaveRawBufferEnabled, (bool enabled), (enabled))
MX_FORWARD(SetRealDepthCorrectionEnabled, (bool enabled), (enabled))
MX_FORWARD(GetCameraParameters, (int32_t sensorType, MxCameraParameters* params), (sensorType, params))
MX_FORWARD(GetCameraExtrinsicParameters, (MxCameraExtrinsicParameters * params), (params))

MX_FORWARD_SWITCH(ComputeRealDepthCorrectionEnabled)
MX_FORWARD_SWITCH(SmoothingFilterEnabled)
MX_FORWARD_SWITCH(DepthDistortionCorrectionEnabled)
MX_FORWARD_SWITCH(IrDistortionCorrectionEnabled)
MX_FORWARD_SWITCH(RGBDistortionCorrectionEnabled)
MX_FORWARD_SWITCH(RGBCorrectionEnabled)
MX_FORWARD_SWITCH(MapperEnabledDepthToRGB)
MX_FORWARD_SWITCH(MapperEnabledRGBToDepth)
MX_FORWARD_SWITCH(MapperEnabledRGBToIR)
MX_FORWARD_SWITCH(TimeFilterEnabled)
MX_FORWARD_SWITCH(SpatialFilterEnabled)
MX_FORWARD_SWITCH(SynchronizeEnabled)

}  // extern "C"

#undef MX_FORWARD_SWITCH
#undef MX_FORWARD
#undef MX_EXPAND
