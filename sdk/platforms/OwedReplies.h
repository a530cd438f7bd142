// The answers a device still owes on a link that answers its requests in order and carries no
// request number: each request a device will answer is noted, each answer is matched to the
// oldest noted request of its command, so a late answer to an earlier request (or to a re-send)
// is never taken as the answer to a later one. Not thread-safe: the transport's command mutex
// guards it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

class OwedReplies {
public:
    using Clock = std::chrono::steady_clock;
    using Ticket = uint64_t;
    // Requests remembered; the oldest is taken as lost when one more comes.
    static constexpr std::size_t kCapacity = 64;

    // lateLimit: how long after its request an answer may still come; an older request is
    // taken as never answered.
    explicit OwedReplies(std::chrono::milliseconds lateLimit) : lateLimit_(lateLimit) {}

    // A request of command that the device will answer: its ticket. Tickets only grow.
    Ticket Sent(uint8_t command, Clock::time_point now = Clock::now());
    // An answer of command arrived: the ticket of the request it answers, or none when no
    // request of that command is owed (an answer nobody is waiting for). Requests noted before
    // the one it answers are taken as lost: the device answers in order.
    std::optional<Ticket> Answered(uint8_t command, Clock::time_point now = Clock::now());
    // The link lost its place (closed, or framing broken): nothing is owed any more.
    void Clear() { owed_.clear(); }
    std::size_t Owed() const { return owed_.size(); }

private:
    struct Request {
        Ticket ticket;
        uint8_t command;
        Clock::time_point sent;
    };
    void Expire(Clock::time_point now);

    const std::chrono::milliseconds lateLimit_;
    std::deque<Request> owed_;
    Ticket next_ = 1;
};
