// When a camera's answers go out, on either front (network command channel, HID input reports):
// in the order of their requests, each when it is due, unless the answer faults say otherwise (an
// answer dropped, sent twice, late for one command only, or sent after the one that follows it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vcam {

// Faults of a camera's answers; each can be switched while the camera runs. A command is its
// group (the command id without the get bit); N counts answers from the moment it is set.
struct AnswerFaults {
    static constexpr int kAnyCommand = -1;
    static constexpr int kNoCommand = -1;
    // The Nth answer of dropCommand (any command: kAnyCommand) is never sent; 0: none.
    std::atomic<int> dropCommand{kAnyCommand};
    std::atomic<uint32_t> dropNth{0};
    // Every answer goes out twice, both in one write.
    std::atomic<bool> answerTwice{false};
    // Answers of lateCommand (none: kNoCommand) go out lateCommandMs after the others would;
    // answers of other commands go out meanwhile.
    std::atomic<int> lateCommand{kNoCommand};
    std::atomic<uint32_t> lateCommandMs{0};
    // The Nth answer goes out right after the answer that follows it; 0: none.
    std::atomic<uint32_t> swapNth{0};
};

class AnswerQueue {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<uint8_t>;
    using Write = std::function<bool(const Bytes&)>;

    // One answer of command group: its bytes go out at when, whole, or a byte at a time gap apart.
    void Add(uint8_t group, Bytes bytes, Clock::time_point when, AnswerFaults& faults,
             std::chrono::milliseconds gap = std::chrono::milliseconds(0));
    // Bytes of the camera's own that go out in order at when, whatever the answer faults say.
    void AddPlain(Bytes bytes, Clock::time_point when);
    // Writes what is due by now, in order; a late answer only between whole answers. False when
    // a write failed.
    bool SendDue(Clock::time_point now, const Write& write);
    // When the next bytes are due (none: nothing waits).
    std::optional<Clock::time_point> NextDue() const;
    void Clear();

private:
    struct Piece {
        Clock::time_point when;
        Bytes bytes;
        bool ends;  // the last piece of an answer
    };
    struct Held {
        Bytes bytes;
        std::chrono::milliseconds gap;
    };
    // Takes the Nth-answer counter one step; true when this answer is the Nth.
    static bool countDown(std::atomic<uint32_t>& nth);
    void queue(std::deque<Piece>& to, Bytes bytes, Clock::time_point when, std::chrono::milliseconds gap);

    std::deque<Piece> inOrder_;
    std::deque<Piece> late_;  // by time
    std::optional<Held> swapped_;
    bool midAnswer_ = false;
};

}  // namespace vcam
