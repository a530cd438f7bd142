// The shape of most handle functions: the handle check, then one session operation.
#pragma once

#include "DeviceHandles.h"
#include "StatusCodes.h"
#include "device/LogCustom.h"
#include "morvex_api.h"
#include "session/BaseSession.h"

namespace api {

// Runs op on the session when the handle check passes; op returns a public status code.
template <typename Op>
int onSession(MxDeviceHandle handle, int session, Op op) {
    const handles::Checked c = handles::check(handle, session);
    if (c.status != MX_STATUS_OK) return c.status;
    return op(*c.session);
}

// Runs op on the session when the handle check passes and maps its internal result.
template <typename Op>
int mapped(MxDeviceHandle handle, int session, Op op) {
    return onSession(handle, session, [&op](BaseSession& s) { return InterRet2ExternRet(op(s)); });
}

// As mapped, for an operation that needs the output pointer out: a null one gives -12.
template <typename T, typename Op>
int mappedOut(MxDeviceHandle handle, int session, T* out, Op op) {
    return onSession(handle, session, [&](BaseSession& s) {
        if (out == nullptr) {
            MX_LOG("output pointer is NULL.\n");
            return static_cast<int>(MX_STATUS_NULL_POINTER);
        }
        return InterRet2ExternRet(op(s));
    });
}

}  // namespace api
