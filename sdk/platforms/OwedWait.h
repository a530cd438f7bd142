// Before a request of a command goes out on a link whose answers carry only their command (HID
// reports, network replies), the answers already here settle the requests they answer, and an
// earlier request of that command still owed its answer is waited for until it is answered or
// expires: the one rule both transports keep, so that no answer is ever taken for another's.
#pragma once

#include <cstdint>

#include "OwedReplies.h"
#include "ReplyWait.h"

// What a transport offers the wait: its command mutex is held throughout.
class AnswerLink {
public:
    // Results besides 0 and a link's own failures (which are never these).
    static constexpr int kNothing = 1000;    // SettleNext: nothing came before its time ran out
    static constexpr int kStillOwed = 1001;  // settleOwed: the request is still owed at its time

    virtual ~AnswerLink() = default;
    // Settles the whole answers already here (received, or waiting to be read) without waiting:
    // 0, or a failure that ends the exchange.
    virtual int SettleArrived() = 0;
    // Waits until `until` at most for more of the device's input and settles the answers it
    // completes: 0 when some came, kNothing, or a failure that ends the exchange.
    virtual int SettleNext(ReplyWait::Clock::time_point until) = 0;
};

// Settles the answers already here, then waits until `until` for the request of command still
// owed an answer, if any, to be answered or to expire: 0 once none is owed, kStillOwed when one
// still is at `until`, or the link's failure.
int settleOwed(OwedReplies& owed, uint8_t command, AnswerLink& link, ReplyWait& wait,
               ReplyWait::Clock::time_point until);
