// The time the tool has to end in order once a signal asked it to: a camera that does not answer
// can hold the thread that talks to it for tens of seconds, so past the deadline the process ends
// all the same.
#pragma once

#include <functional>
#include <thread>

class EndDeadline {
public:
    // expire runs on the deadline's own thread, ms after arm(), unless the deadline is destroyed
    // first.
    EndDeadline(int ms, std::function<void()> expire);
    ~EndDeadline();
    EndDeadline(const EndDeadline&) = delete;
    EndDeadline& operator=(const EndDeadline&) = delete;

    // Starts the count-down; only the first call counts. Safe in a signal handler.
    void arm();
    // The descriptor that arm() writes to, for a signal handler that cannot reach the object: any
    // byte but 0 and 's' arms.
    int armDescriptor() const { return wake_[1]; }

private:
    void run();

    const int ms_;
    const std::function<void()> expire_;
    int wake_[2] = {-1, -1};  // one byte each: stop ('s'), or any other arms
    std::thread thread_;
};
