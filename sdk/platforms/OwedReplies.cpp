#include "OwedReplies.h"

#include <algorithm>

void OwedReplies::Expire(Clock::time_point now) {
    while (!owed_.empty() && now - owed_.front().sent > lateLimit_) owed_.pop_front();
}

OwedReplies::Ticket OwedReplies::Sent(uint8_t command, Clock::time_point now) {
    Expire(now);
    if (owed_.size() == kCapacity) owed_.pop_front();
    owed_.push_back({next_, command, now});
    return next_++;
}

std::optional<OwedReplies::Ticket> OwedReplies::Answered(uint8_t command, Clock::time_point now) {
    Expire(now);
    const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Request& r) { return r.command == command; });
    if (it == owed_.end()) return std::nullopt;
    const Ticket ticket = it->ticket;
    owed_.erase(owed_.begin(), it + 1);
    return ticket;
}
