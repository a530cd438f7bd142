/*
 * Converts event names and wraps the host event's creation and release in the SDK's status codes.
 */
#include "NamedEvents.h"

#include <cstring>

int toEventName(char* dest, const char* name) {
    if (dest == nullptr || name == nullptr) return kEventInvalidArgument;
    const std::size_t len = std::strlen(name);
    // The name and its terminator must fit, so a 260-character name is refused and a 259-character
    // one is accepted.
    if (len >= kEventNameCapacity) return kEventInvalidArgument;
    for (std::size_t i = 0; i < len; ++i)
        dest[i] = (name[i] == '\\') ? '_' : name[i];
    dest[len] = '\0';
    return kEventOk;
}

int createNamedEvent(EventHandle* out, const char* name) {
    if (out == nullptr) return kEventNoOutputReference;
    std::string eventName;
    // A null name skips the conversion and leaves the name empty.
    if (name != nullptr) {
        char converted[kEventNameCapacity];
        if (toEventName(converted, name) != kEventOk) return kEventNotCreated;
        eventName = converted;
    }
    auto event = host::NamedEvent::open(eventName);
    if (!event) return kEventNotCreated;
    *out = std::move(event);
    return kEventOk;
}

int closeNamedEvent(EventHandle* handle) {
    if (handle == nullptr) return kEventNoHandleReference;
    // An empty handle is reported apart from a null pointer to one; reset drops only this holder's
    // reference.
    if (!*handle) return kEventNoHandle;
    handle->reset();
    return kEventOk;
}
