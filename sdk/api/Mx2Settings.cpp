// Handle family: camera settings, each reaching one session operation.
#include "api/ApiCall.h"
#include "api/RgbResolution.h"

using api::mapped;
using api::mappedOut;
using api::onSession;

extern "C" {

// mappedOut is given the out pointer as well as the operation, unlike mapped.
MX_API int Mx2_GetThreshold(MxDeviceHandle handle, int session, uint16_t* threshold) {
    return mappedOut(handle, session, threshold, [&](BaseSession& s) { return s.GetThreshold(threshold); });
}

MX_API int Mx2_SetPulseCount(MxDeviceHandle handle, int session, uint16_t pulseCount) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetPulseCount(pulseCount); });
}

MX_API int Mx2_GetPulseCount(MxDeviceHandle handle, int session, uint16_t* pulseCount) {
    return mappedOut(handle, session, pulseCount,
                     [&](BaseSession& s) { return s.GetPulseCount(pulseCount); });
}

// The gain record is copied into locals before the session lookup, and the lambda captures those.
MX_API int Mx2_SetGMMGain(MxDeviceHandle handle, int session, MxGMMGain gain) {
    const uint16_t value = gain.gain;
    const uint8_t option = gain.option;
    return mapped(handle, session, [&](BaseSession& s) { return s.SetGMMGain(value, option); });
}

// The gain is put together little-endian from reply bytes 1 and 2. For example, data[1] = 0x34 and
// data[2] = 0x12 give 0x1234. It is written even when GetGMM fails, from the zero-initialised
// reply unless the call filled it in.
MX_API int Mx2_GetGMMGain(MxDeviceHandle handle, int session, uint16_t* gain) {
    return mappedOut(handle, session, gain, [&](BaseSession& s) {
        GmmReply reply{};
        const int rc = s.GetGMM(&reply);
        *gain = static_cast<uint16_t>(reply.data[1] | (reply.data[2] << 8));
        return rc;
    });
}

MX_API int Mx2_SetConfidenceBit(MxDeviceHandle handle, int session, uint8_t bits) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetConfidenceBit(bits); });
}

MX_API int Mx2_GetConfidenceBit(MxDeviceHandle handle, int session, uint8_t* bits) {
    return mappedOut(handle, session, bits, [&](BaseSession& s) { return s.GetConfidenceBit(bits); });
}

MX_API int Mx2_SetConfidenceWhich(MxDeviceHandle handle, int session, uint8_t which) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetConfidenceWhich(which); });
}

MX_API int Mx2_GetConfidenceWhich(MxDeviceHandle handle, int session, uint8_t* which) {
    return mappedOut(handle, session, which, [&](BaseSession& s) { return s.GetConfidenceWhich(which); });
}

MX_API int Mx2_SetSlaveModeEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetSlaveModeEnabled(enabled); });
}

MX_API int Mx2_SetAntiInterferenceEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetAntiInterferenceEnabled(enabled); });
}

MX_API int Mx2_SetWDRFusionThreshold(MxDeviceHandle handle, int session, uint16_t threshold1,
                                     uint16_t threshold2) {
    return mapped(handle, session,
                  [&](BaseSession& s) { return s.SetWDRFusionThreshold(threshold1, threshold2); });
}

MX_API int Mx2_SetWDRStyle(MxDeviceHandle handle, int session, int32_t style) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetWDRStyle(style); });
}

// Calls onSession directly instead of mapped, unlike most setters here.
MX_API int Mx2_SetRangeValue(MxDeviceHandle handle, int session, int32_t value1, int32_t value2,
                             int32_t value3) {
    return onSession(handle, session,
                     [&](BaseSession& s) { return s.SetRangeValue(value1, value2, value3); });
}

// addresses and values are parallel arrays of count entries. The uint8_t count limits a call to
// 255 registers.
MX_API int Mx2_SetRegVal(MxDeviceHandle handle, int session, const uint16_t* addresses,
                         const uint16_t* values, uint8_t count) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetRegVal(addresses, values, count); });
}

// Uses mapped rather than mappedOut, so the values pointer is not passed to the wrapper.
MX_API int Mx2_GetRegVal(MxDeviceHandle handle, int session, const uint16_t* addresses, uint16_t* values,
                         uint8_t count) {
    return mapped(handle, session, [&](BaseSession& s) { return s.GetRegVal(addresses, values, count); });
}

MX_API int Mx2_SetLowPowerModeEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetLowPowerModeEnabled(enabled); });
}

// The resolution is turned into a lens record before the handle is looked up.
MX_API int Mx2_SetRGBResolution(MxDeviceHandle handle, int session, MxRGBResolution resolution) {
    const LensRecord lens = api::lensForResolution(resolution);
    return mapped(handle, session, [&](BaseSession& s) { return s.SetLens(&lens); });
}

// On success, resolutionOfSize maps the width and height the lens reports to a resolution code.
// This lambda leaves *resolution alone when GetLens fails.
MX_API int Mx2_GetRGBResolution(MxDeviceHandle handle, int session, int16_t* resolution) {
    return mappedOut(handle, session, resolution, [&](BaseSession& s) {
        LensRecord lens{};
        // The same lens type as in Mx2_GetCameraParameters is set before the query.
        lens.type = 2;
        const int rc = s.GetLens(&lens);
        if (rc == 0) api::resolutionOfSize(lens.width, lens.height, resolution);
        return rc;
    });
}

MX_API int Mx2_SetPlaneCorrectionParam(MxDeviceHandle handle, int session, uint16_t value,
                                       const uint32_t* words, uint32_t count) {
    return mapped(handle, session,
                  [&](BaseSession& s) { return s.SetPlaneCorrectionParam(value, words, count); });
}

// The caller supplies capacity words of room; the session fills the words, the value and *count.
MX_API int Mx2_GetPlaneCorrectionParam(MxDeviceHandle handle, int session, uint16_t* value, uint32_t* words,
                                       int32_t capacity, int32_t* count) {
    return mapped(handle, session,
                  [&](BaseSession& s) { return s.GetPlaneCorrectionParam(value, words, capacity, count); });
}

MX_API int Mx2_SetRgbExplosureTimeAndGain(MxDeviceHandle handle, int session, float exposureTime,
                                          float gain) {
    return mapped(handle, session,
                  [&](BaseSession& s) { return s.SetRgbExplosureTimeAndGain(exposureTime, gain); });
}

MX_API int Mx2_GetRgbExplosureTimeAndGain(MxDeviceHandle handle, int session, float* exposureTime,
                                          float* gain) {
    return mapped(handle, session,
                  [&](BaseSession& s) { return s.GetRgbExplosureTimeAndGain(exposureTime, gain); });
}

MX_API int Mx2_SetRgbAecEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetRgbAecEnabled(enabled); });
}

MX_API int Mx2_SetTofAecEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetTofAecEnabled(enabled); });
}

MX_API int Mx2_SetDepthFrameEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetDepthFrameEnabled(enabled); });
}

MX_API int Mx2_SetIrFrameEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetIrFrameEnabled(enabled); });
}

MX_API int Mx2_SetRgbFrameEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetRgbFrameEnabled(enabled); });
}

MX_API int Mx2_SetImageMirror(MxDeviceHandle handle, int session, int32_t value) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetImageMirror(value); });
}

MX_API int Mx2_SetImageRotation(MxDeviceHandle handle, int session, int32_t value) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetImageRotation(value); });
}

MX_API int Mx2_SetSaveComputeDepthTab(MxDeviceHandle handle, int session, bool enabled) {
    return mapped(handle, session, [&](BaseSession& s) { return s.SetSaveComputeDepthTab(enabled); });
}

// Like Mx2_SetRangeValue, this setter goes through onSession instead of mapped.
MX_API int Mx2_SetSaveRawBufferEnabled(MxDeviceHandle handle, int session, bool enabled) {
    return onSession(handle, session, [&](BaseSession& s) { return s.SetSaveRawBufferEnabled(enabled); });
}

}  // extern "C"
