/*
 * Keeps a deque of owed requests, searched linearly. Sent, Answered and OwedUntil first drop every
 * request whose last sending is lateLimit_ old. Because Sent removes any earlier request of its
 * command, each command has at most one entry.
 */
#include "OwedReplies.h"

#include <algorithm>

void OwedReplies::Expire(Clock::time_point now) {
    // Owed until, not at, the late limit: a wait that ends at that moment finds it given up.
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [&](const Request& r) { return now - r.last >= lateLimit_; }),
                owed_.end());
}

OwedReplies::Ticket OwedReplies::Sent(uint8_t command, Clock::time_point now) {
    Expire(now);
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(), [&](const Request& r) { return r.command == command; }),
                owed_.end());
    if (owed_.size() == kCapacity) owed_.pop_front();
    // answers starts at 1 for the first sending, and Resent adds one and moves last. For example,
    // a request sent at 0 and resent at 100 ms with a 2000 ms limit owes two answers until 2100
    // ms.
    owed_.push_back({next_, command, 1, now});
    return next_++;
}

void OwedReplies::Resent(Ticket ticket, Clock::time_point now) {
    const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Request& r) { return r.ticket == ticket; });
    if (it == owed_.end()) return;  // forgotten: the link was cleared
    ++it->answers;
    it->last = now;
}

std::optional<OwedReplies::Ticket> OwedReplies::Answered(uint8_t command, Clock::time_point now) {
    Expire(now);
    const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Request& r) { return r.command == command; });
    if (it == owed_.end()) return std::nullopt;
    const Ticket ticket = it->ticket;
    // The entry goes with its last owed answer; the ticket is returned either way.
    if (--it->answers == 0) owed_.erase(it);
    return ticket;
}

std::optional<OwedReplies::Clock::time_point> OwedReplies::OwedUntil(uint8_t command, Clock::time_point now) {
    Expire(now);
    const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Request& r) { return r.command == command; });
    if (it == owed_.end()) return std::nullopt;
    return it->last + lateLimit_;
}
