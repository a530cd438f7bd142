// Handle family: the generic property get and set.
#include "api/ApiCall.h"
#include "api/PropertyAccess.h"

extern "C" {

// The null checks run inside the session callback, so a bad handle or session is reported before a
// missing buffer. The id is cast to uint32_t for the hex log and the lookup, so a negative id
// arrives as a large value.
MX_API int Mx2_GetProperty(MxDeviceHandle handle, int session, int32_t id, void* buffer, int32_t* size) {
    return api::onSession(handle, session, [&](BaseSession& s) {
        if (buffer == nullptr || size == nullptr) {
            MX_LOG("id:0x%08X buffer or size is NULL.\n", static_cast<uint32_t>(id));
            return static_cast<int>(MX_STATUS_PROPERTY_BUFFER_MISSING);
        }
        return api::getProperty(s, static_cast<uint32_t>(id), buffer, size);
    });
}

// Only the buffer is checked here. size, including zero or negative values, goes to setProperty as
// given.
MX_API int Mx2_SetProperty(MxDeviceHandle handle, int session, int32_t id, const void* buffer, int32_t size) {
    return api::onSession(handle, session, [&](BaseSession& s) {
        if (buffer == nullptr) {
            MX_LOG("id:0x%08X buffer is NULL.\n", static_cast<uint32_t>(id));
            return static_cast<int>(MX_STATUS_PROPERTY_BUFFER_MISSING);
        }
        return api::setProperty(s, static_cast<uint32_t>(id), buffer, size);
    });
}

}  // extern "C"
