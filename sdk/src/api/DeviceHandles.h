// Handles of the handle family. A handle is an opaque number that is never dereferenced and never
// reused, so a closed or unknown handle is recognised instead of being followed.
#pragma once

#include <memory>

#include "morvex_api.h"

class BaseDevice;
class BaseSession;

namespace handles {

MxDeviceHandle add(const std::shared_ptr<BaseDevice>& device);
// Forgets the handle; returns the device it named (null for an unknown handle).
std::shared_ptr<BaseDevice> remove(MxDeviceHandle handle);
// Forgets every handle (shut-down).
void clear();

// The handle check: the device of a live handle that is still open in the device manager's list,
// and its session. status is 0, or -3 when any step fails. The device stays alive while held.
struct Checked {
    std::shared_ptr<BaseDevice> device;
    BaseSession* session = nullptr;
    int status = MX_STATUS_INVALID_HANDLE;
};
Checked check(MxDeviceHandle handle, int sessionIndex);

}  // namespace handles
