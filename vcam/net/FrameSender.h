// One data message at a time on its way to the host, written as fast as the host reads it, so
// that the session keeps answering commands while a slow host takes its frame. A host that reads
// nothing for kStall loses its data channel.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vcam {

struct NetworkFaults;

class FrameSender {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStall{5000};

    FrameSender() = default;
    // The queued runs point into the sender itself.
    FrameSender(const FrameSender&) = delete;
    FrameSender& operator=(const FrameSender&) = delete;

    enum class Progress {
        Sending,  // the host has not read all of it yet
        Sent,     // all of it is out; the channel carries on
        Closed,   // the channel must be closed: a write failed, the host stalled, or a fault ends it
    };

    // Queues the data message of one frame of length bytes (kept by the caller until the frame is
    // no longer busy), with whatever the faults ask of it now.
    void Queue(const uint8_t* data, uint32_t length, NetworkFaults& faults, Clock::time_point now);
    // Writes what the host takes without waiting; only while Busy.
    Progress Pump(int fd, Clock::time_point now);
    bool Busy() const { return next_ < count_; }
    // Forgets the frame (the channel it was going to is gone).
    void Clear();

private:
    void add(const uint8_t* data, std::size_t length);
    void addHeader(uint32_t length);

    std::array<uint8_t, 16> heads_{};
    std::size_t headsUsed_ = 0;
    // Runs of bytes in order: runs_[next_, count_) are still to go.
    std::array<std::pair<const uint8_t*, std::size_t>, 4> runs_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t offset_ = 0;
    bool closeAfter_ = false;
    std::vector<uint8_t> filler_;
    Clock::time_point progress_{};
};

}  // namespace vcam
