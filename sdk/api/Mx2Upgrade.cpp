// Handle family: firmware upgrade.
#include <cstring>

#include "api/ApiCall.h"

using api::onSession;

namespace {
// Longest accepted path in characters, not counting the terminator: a path of 260 characters
// passes and one of 261 is refused.
constexpr std::size_t kMaxImagePath = 260;

// Maps a session result to a status: 0 and 1 are both success, and any result without a case, such
// as -3, becomes MX_STATUS_NOT_SUPPORTED.
int upgradeStatus(int result) {
    switch (result) {
        case 0:
        case 1:
            return MX_STATUS_OK;
        case -1:
            return MX_STATUS_UPGRADE_CHECK_FAILED;
        case -2:
            return MX_STATUS_UPGRADE_IMAGE_REJECTED;
        case -4:
            return MX_STATUS_UPGRADE_NO_CALLBACK;
        default:
            return MX_STATUS_NOT_SUPPORTED;
    }
}
}  // namespace

extern "C" {

MX_API int Mx2_StartUpgradeFirmWare(MxDeviceHandle handle, int session, const char* path) {
    if (path == nullptr) {
        MX_LOG("pImgPath is NULL.\n");
        return MX_STATUS_NULL_POINTER;
    }
    // strnlen scans at most 261 bytes, just enough to see the limit crossed. The null check and
    // the length check both run before the handle is used.
    if (strnlen(path, kMaxImagePath + 1) > kMaxImagePath) {
        MX_LOG("pImgPath is longer than %zu characters.\n", kMaxImagePath);
        return MX_STATUS_UPGRADE_PATH_TOO_LONG;
    }
    return onSession(handle, session,
                     [&](BaseSession& s) { return upgradeStatus(s.StartUpgradeFirmWare(path)); });
}

MX_API int Mx2_SetUpgradeStatusCallback(MxDeviceHandle handle, int session,
                                        MxUpgradeStatusCallback callback) {
    if (callback == nullptr) {
        MX_LOG("callback is NULL.\n");
        return MX_STATUS_NULL_POINTER;
    }
    return api::mapped(handle, session, [&](BaseSession& s) { return s.SetUpgradeStatusCallback(callback); });
}

}  // extern "C"
