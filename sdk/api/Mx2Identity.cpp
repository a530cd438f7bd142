// Handle family: the device-identity functions (the identity itself is reached through the
// property ids 11 to 14) and the mapping functions, which this SDK does not serve.
#include "api/ApiCall.h"

using api::onSession;

namespace {
// Runs a no-op through onSession. The result is therefore MX_STATUS_OK or whatever status
// onSession gives for a bad handle or session.
int sessionExists(MxDeviceHandle handle, int session) {
    return onSession(handle, session, [](BaseSession&) { return static_cast<int>(MX_STATUS_OK); });
}
}  // namespace

extern "C" {

// This function and the seven after it ignore their buffer and size arguments and write nothing.
// Each only reports whether the handle and session are usable.
MX_API int Mx2_GetDeviceSN(MxDeviceHandle handle, int session, void*, int32_t*) {
    return sessionExists(handle, session);
}

MX_API int Mx2_SetDeviceSN(MxDeviceHandle handle, int session, const void*, int32_t) {
    return sessionExists(handle, session);
}

MX_API int Mx2_GetDeviceMACAddr(MxDeviceHandle handle, int session, void*, int32_t*) {
    return sessionExists(handle, session);
}

MX_API int Mx2_SetDeviceMACAddr(MxDeviceHandle handle, int session, const void*, int32_t) {
    return sessionExists(handle, session);
}

MX_API int Mx2_GetDeviceSoftVer(MxDeviceHandle handle, int session, void*, int32_t*) {
    return sessionExists(handle, session);
}

MX_API int Mx2_SetDeviceSoftVer(MxDeviceHandle handle, int session, const void*, int32_t) {
    return sessionExists(handle, session);
}

MX_API int Mx2_GetDeviceUpgradeFlag(MxDeviceHandle handle, int session, void*, int32_t*) {
    return sessionExists(handle, session);
}

MX_API int Mx2_SetDeviceUpgradeFlag(MxDeviceHandle handle, int session, const void*, int32_t) {
    return sessionExists(handle, session);
}

// The mapping functions return MX_STATUS_NOT_SUPPORTED without looking at the handle.
MX_API int Mx2_SetMapping(MxDeviceHandle, int, bool) {
    return MX_STATUS_NOT_SUPPORTED;
}

MX_API int Mx2_MappingInitialize(MxDeviceHandle, int) {
    return MX_STATUS_NOT_SUPPORTED;
}

MX_API int Mx2_MappingShutdown(MxDeviceHandle, int) {
    return MX_STATUS_NOT_SUPPORTED;
}

}  // extern "C"
