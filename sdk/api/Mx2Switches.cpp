// Handle family: the processing switches of a session.
#include "api/ApiCall.h"

using api::mapped;
using api::mappedOut;

// Each use defines one public Set and Get pair for a session switch. The setter goes through
// mapped; the getter goes through mappedOut with the out pointer, so both share the wrappers'
// handle and result handling.
#define MX2_SWITCH(SetName, GetName, SessionSet, SessionGet)                                               \
    MX_API int SetName(MxDeviceHandle handle, int session, bool enabled) {                                 \
        return mapped(handle, session, [&](BaseSession& s) { return s.SessionSet(enabled); });             \
    }                                                                                                      \
    MX_API int GetName(MxDeviceHandle handle, int session, bool* enabled) {                                \
        return mappedOut(handle, session, enabled, [&](BaseSession& s) { return s.SessionGet(enabled); }); \
    }

extern "C" {

// Twelve switch pairs follow, giving 24 exported functions.
MX2_SWITCH(Mx2_SetComputeRealDepthCorrectionEnabled, Mx2_GetComputeRealDepthCorrectionEnabled,
           SetComputeRealDepthCorrectionEnabled, GetComputeRealDepthCorrectionEnabled)
MX2_SWITCH(Mx2_SetSmoothingFilterEnabled, Mx2_GetSmoothingFilterEnabled, SetSmoothingFilterEnabled,
           GetSmoothingFilterEnabled)
MX2_SWITCH(Mx2_SetDepthDistortionCorrectionEnabled, Mx2_GetDepthDistortionCorrectionEnabled,
           SetDepthDistortionCorrectionEnabled, GetDepthDistortionCorrectionEnabled)
MX2_SWITCH(Mx2_SetIrDistortionCorrectionEnabled, Mx2_GetIrDistortionCorrectionEnabled,
           SetIrDistortionCorrectionEnabled, GetIrDistortionCorrectionEnabled)
MX2_SWITCH(Mx2_SetRGBDistortionCorrectionEnabled, Mx2_GetRGBDistortionCorrectionEnabled,
           SetRGBDistortionCorrectionEnabled, GetRGBDistortionCorrectionEnabled)
MX2_SWITCH(Mx2_SetRGBCorrectionEnabled, Mx2_GetRGBCorrectionEnabled, SetRGBCorrectionEnabled,
           GetRGBCorrectionEnabled)
MX2_SWITCH(Mx2_SetMapperEnabledDepthToRGB, Mx2_GetMapperEnabledDepthToRGB, SetMapperEnabledDepthToRGB,
           GetMapperEnabledDepthToRGB)
MX2_SWITCH(Mx2_SetMapperEnabledRGBToDepth, Mx2_GetMapperEnabledRGBToDepth, SetMapperEnabledRGBToDepth,
           GetMapperEnabledRGBToDepth)
MX2_SWITCH(Mx2_SetMapperEnabledRGBToIR, Mx2_GetMapperEnabledRGBToIR, SetMapperEnabledRGBToIR,
           GetMapperEnabledRGBToIR)
MX2_SWITCH(Mx2_SetTimeFilterEnabled, Mx2_GetTimeFilterEnabled, SetTimeFilterEnabled, GetTimeFilterEnabled)
MX2_SWITCH(Mx2_SetSpatialFilterEnabled, Mx2_GetSpatialFilterEnabled, SetSpatialFilterEnabled,
           GetSpatialFilterEnabled)
MX2_SWITCH(Mx2_SetSynchronizeEnabled, Mx2_GetSynchronizeEnabled, SetSynchronizeEnabled, GetSynchronizeEnabled)

MX_API int Mx2_SetRealDepthCorrectionEnabled(MxDeviceHandle handle, int session, bool enabled) {
    // Sets the same switch as Mx2_SetComputeRealDepthCorrectionEnabled. It has no Get counterpart
    // of its own.
    return mapped(handle, session,
                  [&](BaseSession& s) { return s.SetComputeRealDepthCorrectionEnabled(enabled); });
}

}  // extern "C"
