// The answers a device still owes on a link whose answers carry no request number, only their
// command: each request a device will answer is noted, and an answer settles only the one request
// owed for its command, never requests of other commands (a device may answer one command late
// and another at once). A transport lets at most one request of a command be owed when it sends
// another of it (it waits for the earlier one to be answered or to expire first), so an answer is
// never taken for a request it does not belong to; only a request whose answers are all alike (a
// heartbeat) replaces an earlier one without waiting. The re-sends of one request are that request:
// each adds one answer it is owed. Not thread-safe: the transport's command mutex guards it.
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
    // Requests remembered; the oldest is taken as never answered when one more comes.
    static constexpr std::size_t kCapacity = 64;

    // lateLimit: how long after its last sending an answer may still come; a request that old is
    // taken as never answered.
    explicit OwedReplies(Clock::duration lateLimit) : lateLimit_(lateLimit) {}

    // A request of command that the device will answer: its ticket. Tickets only grow. A request
    // of command still owed is taken as never answered.
    Ticket Sent(uint8_t command, Clock::time_point now = Clock::now());
    // The request with ticket went out again: one more answer is owed to it.
    void Resent(Ticket ticket, Clock::time_point now = Clock::now());
    // An answer of command arrived: the ticket of the request of command it settles, or none when
    // none is owed (an answer nobody is waiting for).
    std::optional<Ticket> Answered(uint8_t command, Clock::time_point now = Clock::now());
    // Until when an answer of command may still come: none when nothing of command is owed.
    std::optional<Clock::time_point> OwedUntil(uint8_t command, Clock::time_point now = Clock::now());
    // The link lost its place (closed, or framing broken): nothing is owed any more.
    void Clear() { owed_.clear(); }
    // Requests still owed an answer.
    std::size_t Owed() const { return owed_.size(); }

private:
    struct Request {
        Ticket ticket;
        uint8_t command;
        int answers;  // answers still owed: one for each sending
        Clock::time_point last;  // its last sending
    };
    void Expire(Clock::time_point now);

    const Clock::duration lateLimit_;
    std::deque<Request> owed_;
    Ticket next_ = 1;
};
