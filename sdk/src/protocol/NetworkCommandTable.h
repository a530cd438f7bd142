// How the network cameras carry the rows of the command table: every set goes without a reply,
// and a get carries its selector bytes at the head of its own request, sends only the first
// bytes of its buffer and reads one reply into it.
#pragma once

#include <cstdint>

#include "CommandTable.h"

// What the head of a get's own read request carries (a get that selects without a read
// announcement: every network get, and on HID the announced ones).
enum class RequestHead : uint8_t {
    Buffer,        // the request buffer as it stands (zeros, or the call's bytes)
    Sub,           // byte 0 the row's network sub-command plus the part
    Announcement,  // the read announcement's bytes {selector 0, get sub-command + part, selector 2}
    Select,        // the selecting write (no reply), then a read that sends its whole buffer
};

// Sent length that the call gives.
constexpr uint8_t kNetCallSent = 0xFF;

struct NetworkRow {
    Command command;
    RequestHead request;
    int16_t sub;             // byte 0 of a Sub request, or kNoSub
    uint8_t sent;            // bytes a get sends (not Select), or kNetCallSent
    uint8_t firstSetLength;  // bytes of the first part of a set, when not the row's set length; 0: same
};

const NetworkRow& networkRow(Command command);
