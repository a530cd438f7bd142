/*
 * Tests the StoppableThread lifecycle through small subclasses that each override Run and call
 * StopAndJoin in their own destructor. The tests cover start, stop and join times, SleepFor waking
 * on Stop, a repeated Start, Join without Start, Join from the thread itself, a slow body,
 * restarting and stopping by destruction. The ThreadLog fixture sets XDG_DATA_HOME to a temporary
 * folder and opens the log, so tests can count the lines the thread code wrote. runState moves
 * from kNeverStarted to kRunning on Start and reads kStopRequested after Stop and Join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/LogCustom.h"
#include "device/StoppableThread.h"
#include "support/TempBus.h"
#include "support/TempDir.h"
#include "support/TextFile.h"

using namespace std::chrono;

namespace {

// Polls its flag every period, as the SDK's worker loops do.
class PollingThread : public StoppableThread {
public:
    // The period bounds how long the loop can take to notice Stop.
    explicit PollingThread(milliseconds period) : StoppableThread("Polling"), period_(period) {}
    // Stopping here, in the derived destructor, ends the thread before period_ and loops are
    // destroyed and while Run is still this class's override.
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

// Counts the times Run was entered and tells when it returned.
class CountingThread : public StoppableThread {
public:
    // A null exited means the end of Run is not reported.
    explicit CountingThread(std::atomic<bool>* exited = nullptr)
        : StoppableThread("Counting"), exited_(exited) {}
    ~CountingThread() override { StopAndJoin(); }
    std::atomic<int> runs{0};

protected:
    void Run() override {
        ++runs;
        // The body only leaves the loop when SleepFor returns false, which the tests rely on
        // happening after Stop.
        while (SleepFor(milliseconds(5))) {
        }
        // Set as Run's last step, so a caller that sees true knows the body has finished.
        if (exited_ != nullptr) exited_->store(true);
    }

private:
    std::atomic<bool>* exited_;
};

// Destroys itself from its own body, as an owner released on the thread it owns would: the
// destructor's Join then runs on the thread it joins.
class SelfReleasingThread;
// The mutex guards thread, which both the test and the thread's own body touch.
struct ThreadOwner {
    std::mutex mutex;
    std::unique_ptr<SelfReleasingThread> thread;
};

class SelfReleasingThread : public StoppableThread {
public:
    explicit SelfReleasingThread(ThreadOwner* owner) : StoppableThread("SelfReleasing"), owner_(owner) {}
    ~SelfReleasingThread() override { StopAndJoin(); }
    std::atomic<bool> release{false};

protected:
    void Run() override {
        // Spins until the test sets release; the lock below then blocks until the test leaves its
        // locked block, so owner->thread is already assigned when it is reset.
        while (!release.load())
            std::this_thread::sleep_for(milliseconds(1));
        // Copied to a local because reset destroys this object, while the lock still has to
        // release the owner's mutex afterwards.
        ThreadOwner* owner = owner_;
        std::lock_guard<std::mutex> lock(owner->mutex);
        owner->thread.reset();  // nothing of this object may be touched after this line
    }

private:
    ThreadOwner* owner_;
};

// Opens the SDK log in a temporary folder so a test can read the lines a thread wrote.
class ThreadLog : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        LogCustom::instance().Init();
    }
    void TearDown() override { LogCustom::instance().close(); }
    std::string log() const { return readAll(LogCustom::instance().logFilePath()); }
    // Counts every match, overlapping ones too, by resuming the search one character after each
    // hit.
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    TempDir dir_;
};

// Sleeps through SleepFor, which wakes at once on Stop.
class SleepingThread : public StoppableThread {
public:
    SleepingThread() : StoppableThread("Sleeping") {}
    ~SleepingThread() override { StopAndJoin(); }

protected:
    void Run() override {
        // Each sleep asks for 10 s, yet the test expects Join within 100 ms, so Stop has to cut
        // the sleep short.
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
        // Keeps running for 1200 ms after Stop is seen; cleanedUp shows that Join waited through
        // it rather than ending the thread early.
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
    // The bound is one 50 ms poll period plus 100 ms of slack.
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

TEST_F(ThreadLog, SecondStartKeepsTheFirstThread) {
    CountingThread t;
    t.Start();
    ASSERT_TRUE(eventually([&] { return t.runs.load() == 1; }));
    // A second Start while running returns 0 but does not enter Run again; it writes one warning
    // line instead.
    EXPECT_EQ(t.Start(), 0);
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(t.runs.load(), 1) << "a second thread was started";
    EXPECT_EQ(t.runState(), StoppableThread::kRunning);
    t.Stop();
    t.Join();
    EXPECT_EQ(count(log(), "Do not repeat invoke Start:Counting, if not Stop previous."), 1u);
    EXPECT_EQ(count(log(), "Counting Exit."), 1u);
}

TEST_F(ThreadLog, JoinWithoutStartWritesTheBeginAndEndLinesOnly) {
    PollingThread t(milliseconds(5));
    // Join on a thread that never started only writes its begin line, with a zero handle, and its
    // end line.
    t.Join();
    EXPECT_EQ(t.runState(), StoppableThread::kNeverStarted);
    const auto lines = splitLines(log());
    std::vector<std::string> joinLines;
    for (const auto& line : lines) {
        if (line.find("StoppableThread::Join]:") != std::string::npos) joinLines.push_back(line);
    }
    ASSERT_EQ(joinLines.size(), 2u) << log();
    EXPECT_NE(joinLines[0].find("]:Polling mPtrThreadHandle:0 begin"), std::string::npos) << joinLines[0];
    EXPECT_NE(joinLines[1].find("]:Polling end"), std::string::npos) << joinLines[1];
}

// The owner is reset from the thread's own body, so the destructor's StopAndJoin runs on the
// thread it joins; the log must show the own-thread join and a normal exit.
TEST_F(ThreadLog, JoinFromItsOwnThreadLetsItEndSafely) {
    ThreadOwner owner;
    SelfReleasingThread* t = nullptr;
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.thread = std::make_unique<SelfReleasingThread>(&owner);
        t = owner.thread.get();
        t->Start();
        t->release = true;
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(owner.mutex);
        return owner.thread == nullptr;
    }));
    // The thread destroyed its object and then ran its own epilogue (checked by the sanitizers).
    ASSERT_TRUE(eventually([&] { return log().find("SelfReleasing Exit.") != std::string::npos; }));
    EXPECT_NE(log().find("SelfReleasing joined from its own thread."), std::string::npos);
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
    // Three start, stop and join rounds; loops keeps rising across them, which shows each Start
    // after a Join runs the body again.
    for (int round = 0; round < 3; ++round) {
        t.Start();
        std::this_thread::sleep_for(milliseconds(10));
        t.Stop();
        t.Join();
    }
    EXPECT_GT(t.loops.load(), 2);
}

TEST(StoppableThread, DestructorStopsARunningThread) {
    std::atomic<bool> exited{false};
    auto t = std::make_unique<CountingThread>(&exited);
    t->Start();
    ASSERT_TRUE(eventually([&] { return t->runs.load() == 1; }));
    EXPECT_FALSE(exited.load());
    // Resetting the pointer runs the destructor, which has to stop and join before it returns.
    t.reset();
    EXPECT_TRUE(exited.load()) << "the destructor returned before the thread ended";
}
