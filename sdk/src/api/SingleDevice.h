// The handles the single-device family addresses. MxOpenDevice(i) remembers the handle of device
// index i; a later call with index i uses it, and an index never opened uses the camera opened
// last. With one camera every index reaches the camera opened last.
#pragma once

#include <cstdint>

#include "morvex_api.h"

namespace single {

// The handle for deviceIndex (null when none).
MxDeviceHandle handleFor(int32_t deviceIndex);
// The handle of the camera opened last (null when none).
MxDeviceHandle lastHandle();
// deviceIndex was opened as handle, which becomes the camera opened last.
void remember(int32_t deviceIndex, MxDeviceHandle handle);
// deviceIndex addresses no camera of its own any more; when it addressed the camera opened last,
// that one is forgotten too, so a camera opened on another index stays the fallback.
void forget(int32_t deviceIndex);
void forgetAll();

}  // namespace single
