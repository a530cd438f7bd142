/*
 * Sends one data frame over a non-blocking socket as a list of runs. The runs are 8-byte headers
 * held in heads_ and the caller's payload, which is referred to, not copied, so it must stay valid
 * while Pump returns Sending. Queue builds the runs and applies injected faults, and Pump is
 * called repeatedly until it reports Sent or Closed.
 */
#include "FrameSender.h"

#include <sys/socket.h>

#include <cassert>
#include <cerrno>

#include "NetworkFaults.h"
#include "host/ByteOrder.h"

namespace vcam {

namespace {
constexpr uint32_t kDataFrame = 1;
}

void FrameSender::Clear() {
    count_ = 0;
    next_ = 0;
    offset_ = 0;
    headsUsed_ = 0;
    closeAfter_ = false;
}

void FrameSender::add(const uint8_t* data, std::size_t length) {
    assert(count_ < runs_.size());
    if (length != 0) runs_[count_++] = {data, length};
}

void FrameSender::addHeader(uint32_t length) {
    uint8_t* head = heads_.data() + headsUsed_;
    wire::put32(head, kDataFrame);
    wire::put32(head + 4, length);
    headsUsed_ += 8;
    add(head, 8);
}

void FrameSender::Queue(const uint8_t* data, uint32_t length, NetworkFaults& faults, Clock::time_point now) {
    Clear();
    // An oversize fault first sends a frame announcing that many bytes. Above kMaxOversizeSent
    // only its header goes out, and the real frame is dropped.
    if (const uint32_t oversize = faults.oversizeMessageBytes.load(); oversize != 0) {
        addHeader(oversize);
        if (oversize > kMaxOversizeSent) {
            closeAfter_ = true;  // the header alone, then the link ends
        } else {
            if (filler_.size() < oversize) filler_.resize(oversize, 0);
            add(filler_.data(), oversize);
        }
    }
    if (!closeAfter_) {
        addHeader(length);
        // exchange clears the flag, so each request for this fault cuts one frame in half.
        if (faults.closeMidFrame.exchange(false)) {
            add(data, length / 2);
            closeAfter_ = true;
        } else {
            add(data, length);
        }
    }
    progress_ = now;
}

FrameSender::Progress FrameSender::Pump(int fd, Clock::time_point now) {
    while (Busy()) {
        const auto& run = runs_[next_];
        const ssize_t n = ::send(fd, run.first + offset_, run.second - offset_, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            progress_ = now;
            offset_ += std::size_t(n);
            if (offset_ == run.second) {
                ++next_;
                offset_ = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer is waited on only while the last progress is newer than kStall. Any
        // other error, a zero return or a longer stall ends the link.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now - progress_ < kStall) return Progress::Sending;
        Clear();
        return Progress::Closed;
    }
    const bool close = closeAfter_;
    Clear();
    return close ? Progress::Closed : Progress::Sent;
}

}  // namespace vcam
