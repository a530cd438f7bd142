/*
 * Translates internal results into public status codes through one fixed switch; any result
 * without a case is logged and reported as not supported.
 */
#include "StatusCodes.h"

#include "device/LogCustom.h"
#include "morvex_api.h"

int InterRet2ExternRet(int interRet) {
    switch (interRet) {
        case 0: return MX_STATUS_OK;
        case -1: return MX_STATUS_INTERNAL_ERROR;
        case -2: return MX_STATUS_NOT_SUPPORTED;
        case -3: return MX_STATUS_FAILED;
        case -4: return MX_STATUS_NO_DATA;
        case -5: return MX_STATUS_INVALID_ARGUMENT;
        case -16: return MX_STATUS_UPGRADE_CHECK_FAILED;
        default:
            MX_LOG("invalid param: interRet:%d\n", interRet);
            return MX_STATUS_NOT_SUPPORTED;
    }
}
