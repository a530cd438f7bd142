#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "device/StoppableThread.h"

using namespace std::chrono;

namespace {

// Polls its flag every period, as the SDK's worker loops do.
class PollingThread : public StoppableThread {
public:
    explicit PollingThread(milliseconds period) : StoppableThread("Polling"), period_(period) {}
    ~PollingThread() override { StopAndJoin(); }
    std::atomic<int> loops{0};

protected:
    void Run() override {
        while (isRunning()) {
            ++loops;
            std::this_thread::sleep_for(period_);
        }
    }

private:
    milliseconds period_;
};

// Sleeps through SleepFor, which wakes at once on Stop.
class SleepingThread : public StoppableThread {
public:
    SleepingThread() : StoppableThread("Sleeping") {}
    ~SleepingThread() override { StopAndJoin(); }

protected:
    void Run() override {
        while (SleepFor(seconds(10))) {
        }
    }
};

// Ignores the flag for a while: Join must wait for it rather than kill it.
class SlowThread : public StoppableThread {
public:
    SlowThread() : StoppableThread("Slow") {}
    ~SlowThread() override { StopAndJoin(); }
    std::atomic<bool> cleanedUp{false};

protected:
    void Run() override {
        while (isRunning())
            std::this_thread::sleep_for(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(1200));
        cleanedUp = true;
    }
};

}  // namespace

TEST(StoppableThread, StartStopJoinWithinThePollPeriod) {
    PollingThread t(milliseconds(50));
    EXPECT_EQ(t.runState(), StoppableThread::kNeverStarted);
    EXPECT_EQ(t.Start(), 0);
    EXPECT_EQ(t.runState(), StoppableThread::kRunning);
    std::this_thread::sleep_for(milliseconds(60));
    const auto before = steady_clock::now();
    t.Stop();
    t.Join();
    EXPECT_LT(steady_clock::now() - before, milliseconds(50 + 100));
    EXPECT_EQ(t.runState(), StoppableThread::kStopRequested);
    EXPECT_GT(t.loops.load(), 0);
}

TEST(StoppableThread, SleepForWakesOnStop) {
    SleepingThread t;
    t.Start();
    std::this_thread::sleep_for(milliseconds(20));
    const auto before = steady_clock::now();
    t.Stop();
    t.Join();
    EXPECT_LT(steady_clock::now() - before, milliseconds(100));
}

TEST(StoppableThread, SecondStartKeepsTheFirstThread) {
    PollingThread t(milliseconds(5));
    t.Start();
    EXPECT_EQ(t.Start(), 0);
    t.Stop();
    t.Join();
}

TEST(StoppableThread, JoinWithoutStartReturns) {
    PollingThread t(milliseconds(5));
    t.Join();
    EXPECT_EQ(t.runState(), StoppableThread::kNeverStarted);
}

TEST(StoppableThread, JoinWaitsPastTheWarningInsteadOfKilling) {
    SlowThread t;
    t.Start();
    t.Stop();
    t.Join();
    EXPECT_TRUE(t.cleanedUp.load());
}

TEST(StoppableThread, RestartAfterJoin) {
    PollingThread t(milliseconds(5));
    for (int round = 0; round < 3; ++round) {
        t.Start();
        std::this_thread::sleep_for(milliseconds(10));
        t.Stop();
        t.Join();
    }
    EXPECT_GT(t.loops.load(), 2);
}

TEST(StoppableThread, DestructorStopsARunningThread) {
    auto t = std::make_unique<PollingThread>(milliseconds(5));
    t->Start();
    t.reset();
    SUCCEED();
}
