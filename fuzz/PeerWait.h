// The transports' wait for a peer in this process that answers every request at once or never
// (HidPeer, InlineNetworkPeer): a wait first has the peer finish what it was sent and looks once,
// and when nothing is there ends at once with its clock moved on to the wait's end, as if the
// time had passed. Only waits move that clock: the transports keep their time-outs, an unanswered
// request costs no real time, and the same input takes the same path at any machine load.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>

#include "platforms/ReplyWait.h"

namespace morvexfuzz {

class PeerWait : public ReplyWait {
public:
    // answerAll: the peer deals with every request it was sent and hands over all its answers;
    // false when it could not (the wait is then a real one).
    explicit PeerWait(std::function<bool()> answerAll) : answerAll_(std::move(answerAll)) {}

    Clock::time_point Now() override { return now_; }
    bool Until(Clock::time_point until, const Look& look) override {
        const auto none = Clock::duration::zero();
        if (look(answerAll_() ? none : std::max(until - now_, none))) return true;
        now_ = std::max(now_, until);
        return false;
    }

private:
    std::function<bool()> answerAll_;
    Clock::time_point now_ = Clock::now();
};

}  // namespace morvexfuzz
