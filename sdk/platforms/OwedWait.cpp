/*
 * Reads the link until the command's owed request is settled or expired, or until `until` passes.
 */
#include "OwedWait.h"

#include <algorithm>

int settleOwed(OwedReplies& owed, uint8_t command, AnswerLink& link, ReplyWait& wait,
               ReplyWait::Clock::time_point until) {
    if (const int rc = link.SettleArrived(); rc != 0) return rc;
    for (;;) {
        const auto now = wait.Now();
        const auto owedUntil = owed.OwedUntil(command, now);
        if (!owedUntil) return 0;
        if (now >= until) return AnswerLink::kStillOwed;
        // Each wait stops by the request's expiry, so the next OwedUntil drops it.
        const int rc = link.SettleNext(std::min(until, *owedUntil));
        if (rc != 0 && rc != AnswerLink::kNothing) return rc;
    }
}
