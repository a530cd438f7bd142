// Handle family: streaming, frames and the settings the camera confirms.
#include <cstring>

#include "api/DeviceHandles.h"
#include "api/StatusCodes.h"
#include "device/LogCustom.h"
#include "morvex_api.h"
#include "session/BaseSession.h"

namespace {
// Runs op on the session when the handle check passes, mapping its internal result.
template <typename Op>
int withSession(MxDeviceHandle handle, int session, Op op) {
    // A failed handle or session check returns its status unchanged. Otherwise the operation's
    // internal code is translated by InterRet2ExternRet.
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    return InterRet2ExternRet(op(*c.session));
}
}  // namespace

extern "C" {

MX_API int Mx2_StartStream(MxDeviceHandle handle, int session) {
    return withSession(handle, session, [](BaseSession& s) { return s.StartStream(); });
}

MX_API int Mx2_StopStream(MxDeviceHandle handle, int session) {
    return withSession(handle, session, [](BaseSession& s) { return s.StopStream(); });
}

// The handle check runs before the null check on the mask, so a bad handle outranks a null
// pointer. The result is mapped here instead of through InterRet2ExternRet: -2 gives
// MX_STATUS_FAILED, and any other nonzero code gives MX_STATUS_FRAME_READ_FAILED.
MX_API int Mx2_ReadNextFrame(MxDeviceHandle handle, int session, uint32_t* frameReadyMask) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (frameReadyMask == nullptr) return MX_STATUS_NULL_POINTER;
    const int rc = c.session->ReadNextFrame(frameReadyMask);
    if (rc == 0) return MX_STATUS_OK;
    if (rc == -2) return MX_STATUS_FAILED;
    return MX_STATUS_FRAME_READ_FAILED;
}

MX_API int Mx2_GetFrame(MxDeviceHandle handle, int session, MxFrameType type, MxFrame* frame) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (frame == nullptr) return MX_STATUS_NULL_POINTER;
    // The header is cleared before the call and again if the call fails. On error the caller
    // receives a cleared frame, never a partly filled one.
    Frame header;
    header.clear();
    const int rc = c.session->GetFrame(static_cast<int32_t>(type), &header);
    if (rc != 0) header.clear();
    *frame = header.toPublic();
    return InterRet2ExternRet(rc);
}

MX_API int Mx2_GetFrameMode(MxDeviceHandle handle, int session, MxFrameType type, MxFrameMode* mode) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (mode == nullptr) return MX_STATUS_NULL_POINTER;
    // Only the depth, IR and RGB frame types are accepted.
    if (type != MxDepthFrame && type != MxIRFrame && type != MxRGBFrame) {
        c.session->GetFrameMode(type, mode);  // logs the invalid type
        return MX_STATUS_INVALID_ARGUMENT;
    }
    c.session->GetFrameMode(type, mode);
    // For RGB the pixel format comes from the session. If the query fails, the BGR888 default
    // stays, because its result is ignored. For depth and IR the frame type value itself is stored
    // as the pixel format.
    if (type == MxRGBFrame) {
        int32_t format = MxPixelFormatBGR888;
        c.session->GetColorPixelFormat(&format);
        mode->pixelFormat = format;
    } else {
        mode->pixelFormat = type;
    }
    return MX_STATUS_OK;
}

MX_API int Mx2_SetColorPixelFormat(MxDeviceHandle handle, int session, MxPixelFormat format) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    // Only RGB888 and BGR888 are accepted. Any other value is reported as MX_STATUS_INVALID_SIZE.
    if (format != MxPixelFormatRGB888 && format != MxPixelFormatBGR888) return MX_STATUS_INVALID_SIZE;
    return InterRet2ExternRet(c.session->SetColorPixelFormat(format));
}

MX_API int Mx2_SetIRPixelFormat(MxDeviceHandle handle, int session, int32_t format) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    // Accepts 0 to 2. For example, 3 or -1 gives MX_STATUS_INVALID_SIZE.
    if (format >= 3 || format < 0) return MX_STATUS_INVALID_SIZE;
    return InterRet2ExternRet(c.session->SetIRPixelFormat(format));
}

// The callback is passed on without a null check, and the result of the registration is not
// examined.
MX_API int Mx2_RegisterNotify(MxDeviceHandle handle, int session, MxFrameCallback callback) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    c.session->RegisterNotify(callback);
    return MX_STATUS_OK;
}

// Unregistering is not offered. The handle is not even checked.
MX_API int Mx2_UnRegisterNotify(MxDeviceHandle handle, int session) {
    (void)handle;
    (void)session;
    return MX_STATUS_NOT_SUPPORTED;
}

MX_API int Mx2_GetDepthRange(MxDeviceHandle handle, int session, int32_t* range) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (range == nullptr) return MX_STATUS_NULL_POINTER;
    // The caller's current value is handed in as the starting value. If the query fails, *range is
    // left unchanged and the call returns MX_STATUS_INTERNAL_ERROR.
    int32_t value = *range;
    if (c.session->GetDepthRange(&value) != 0) return MX_STATUS_INTERNAL_ERROR;
    *range = value;
    return MX_STATUS_OK;
}

MX_API int Mx2_SetDepthRange(MxDeviceHandle handle, int session, int32_t range) {
    return withSession(handle, session, [range](BaseSession& s) { return s.SetDepthRange(range); });
}

MX_API int Mx2_GetMeasuringRange(MxDeviceHandle handle, int session, int32_t depthRange, MxMeasuringRange* out) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (out == nullptr) return MX_STATUS_NULL_POINTER;
    MxMeasuringRange record{};
    // Depth ranges 3 to 5 give group 1, and 6 to 8 give group 2, by integer division by 3.
    // Anything else gives 0. For example, 7 / 3 = 2.
    record.rangeGroup = static_cast<uint8_t>((depthRange >= 3 && depthRange <= 8) ? depthRange / 3 : 0);
    const int rc = c.session->GetMeasuringRange(&record);
    // The record is copied out even when the query fails, so the caller always receives the group
    // that was computed.
    std::memcpy(out, &record, sizeof record);
    return InterRet2ExternRet(rc);
}

MX_API int Mx2_SetDataMode(MxDeviceHandle handle, int session, MxDataMode mode) {
    return withSession(handle, session, [mode](BaseSession& s) { return s.SetDataMode(mode); });
}

MX_API int Mx2_GetDataMode(MxDeviceHandle handle, int session, MxDataMode* mode) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (mode == nullptr) return MX_STATUS_NULL_POINTER;
    return InterRet2ExternRet(c.session->GetDataMode(mode));
}

MX_API int Mx2_SetThreshold(MxDeviceHandle handle, int session, uint16_t threshold) {
    return withSession(handle, session, [threshold](BaseSession& s) { return s.SetThreshold(threshold); });
}

// The mode is passed by pointer and handed to the session as is.
MX_API int Mx2_SetWDROutputMode(MxDeviceHandle handle, int session, MxWDROutputMode* mode) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (mode == nullptr) return MX_STATUS_NULL_POINTER;
    return InterRet2ExternRet(c.session->SetWDRMode(mode));
}

MX_API int Mx2_GetWDROutputMode(MxDeviceHandle handle, int session, MxWDROutputMode* mode) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    if (mode == nullptr) return MX_STATUS_NULL_POINTER;
    return InterRet2ExternRet(c.session->GetWDRMode(mode));
}

}  // extern "C"
