// The generic property get and set of the handle family: one table of the public property ids, each
// leading to one session operation with its payload record, read by one get path and one set path.
#pragma once

#include <cstdint>

class BaseSession;

namespace api {

// Internal protocol property ids behind the public ids.
constexpr uint32_t kPropFrameRecord = 0x0E000003;
constexpr uint32_t kPropTalDelay = 0x0E000004;

// Bytes of the calibration record: a u32 selector and 72 bytes of doubles.
constexpr int32_t kCalibrationBytes = 76;
// Largest text a property set carries (one command block after its sub-command).
constexpr int32_t kMaxPropertyText = 63;
// Largest mode list a property set carries.
constexpr int32_t kMaxListEntries = 60;

// Both return public status codes; the handle, the buffer and the size pointer are checked by
// the caller. size: on entry the buffer's capacity for the ids whose record the caller sizes; on
// return the record's size for the ids with a fixed record.
int getProperty(BaseSession& session, uint32_t id, void* buffer, int32_t* size);
int setProperty(BaseSession& session, uint32_t id, const void* buffer, int32_t size);

}  // namespace api
