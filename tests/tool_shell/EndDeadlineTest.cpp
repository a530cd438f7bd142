// The time the tool has to end after the first signal: the deadline runs out only once armed, by a
// call or by a signal handler's byte, and never once the deadline is gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "EndDeadline.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Expiry {
public:
    void operator()() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Waits up to timeout for the first expiry; the count then.
    int waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return count_ > 0; });
        return count_;
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(EndDeadlineTest, RunsOutOnceArmed) {
    for (const bool byHandler : {false, true}) {
        SCOPED_TRACE(byHandler ? "armed by a signal handler's byte" : "armed by a call");
        Expiry expiry;
        EndDeadline deadline(50, [&] { expiry(); });
        const Clock::time_point armed = Clock::now();
        if (byHandler) {
            const unsigned char signal = 15;
            ASSERT_EQ(::write(deadline.armDescriptor(), &signal, 1), 1);
        } else {
            deadline.arm();
        }
        deadline.arm();  // a second arm starts no second count-down
        EXPECT_EQ(expiry.waitFor(30000ms), 1);
        EXPECT_GE(Clock::now() - armed, 50ms);
        EXPECT_EQ(expiry.count(), 1);
    }
}

TEST(EndDeadlineTest, NeverRunsOutUnarmedOrOnceGone) {
    Expiry expiry;
    {
        EndDeadline unarmed(1, [&] { expiry(); });
        EXPECT_EQ(expiry.waitFor(50ms), 0);
    }
    const Clock::time_point start = Clock::now();
    {
        EndDeadline armed(600000, [&] { expiry(); });
        armed.arm();
    }
    // Its thread ends with it, without waiting for the count-down.
    EXPECT_LT(Clock::now() - start, 60s);
    EXPECT_EQ(expiry.count(), 0);
}

}  // namespace
