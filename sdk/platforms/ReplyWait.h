// How a transport waits for its device's answers: the clock that times its exchanges, and the
// wait for input. The plain one is the steady clock and a real wait. A device in this process that
// answers every request at once or never (a fuzz entry's peer) may give one of its own: once the
// device has answered all it was sent, a wait that finds nothing ends at once and moves that
// clock on to the wait's end, as if the time had passed, so an unanswered request costs no real
// time and an exchange takes the same path whatever the machine's load.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

class ReplyWait {
public:
    using Clock = std::chrono::steady_clock;
    // Looks for input, waiting up to the time given: whether some is there.
    using Look = std::function<bool(Clock::duration)>;

    virtual ~ReplyWait() = default;
    virtual Clock::time_point Now() { return Clock::now(); }
    // Looks for input until `until` at most; once without waiting when that has passed.
    virtual bool Until(Clock::time_point until, const Look& look) {
        return look(std::max(until - Clock::now(), Clock::duration::zero()));
    }
};
