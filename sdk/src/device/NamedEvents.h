// Creation and release of the frame-ready events, with the SDK's status codes.
#pragma once

#include <cstddef>
#include <memory>

#include "host/NamedEvent.h"

using EventHandle = std::shared_ptr<host::NamedEvent>;

enum EventStatus : int {
    kEventOk = 0,
    kEventInvalidArgument = 0x10001,
    kEventNoHandleReference = 0x10004,
    kEventNoOutputReference = 0x10005,
    kEventCloseRefused = 0x20014,
    kEventNotCreated = 0x2001E,
    kEventNoHandle = 0x2003B,
};

constexpr std::size_t kEventNameCapacity = 260;

// Copies name into dest (kEventNameCapacity characters) with '\' replaced by '_'; a name that
// fills the whole capacity is refused.
int toEventName(char* dest, const char* name);
// Creates an auto-reset event, not signalled; a null name makes a private event.
int createNamedEvent(EventHandle* out, const char* name);
int closeNamedEvent(EventHandle* handle);
