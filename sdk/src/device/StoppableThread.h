// Base of every SDK worker thread: a named thread with a cooperative stop flag. Threads are never
// killed: Join waits for Run to return and logs when that takes longer than usual.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class StoppableThread {
public:
    enum : int { kNeverStarted = -1, kStopRequested = 0, kRunning = 1 };
    static constexpr std::chrono::milliseconds kJoinWarnAfter{980};

    explicit StoppableThread(std::string name);
    virtual ~StoppableThread();

    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    int Start();
    void Stop();
    void Join();
    // Derived classes call this in their own destructor, before their members go away; the
    // base destructor only catches what they forgot.
    void StopAndJoin();

    int runState() const { return runState_.load(); }
    bool isRunning() const { return runState_.load() == kRunning; }
    const std::string& name() const { return name_; }

protected:
    // The thread body; loops while isRunning() and notices a stop within about 100 ms.
    virtual void Run() = 0;

    // Sleeps up to the period; returns at once (false) when a stop is requested.
    bool SleepFor(std::chrono::milliseconds period);

private:
    // What the thread itself touches once Run has returned. The thread holds its own reference, so
    // a thread that was let go (joined from its own body) never reaches into a freed object.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;  // guarded by mutex
    };

    static void ThreadFunc(StoppableThread* self, std::shared_ptr<Shared> shared, std::string name);

    std::string name_;
    std::atomic<int> runState_{kNeverStarted};
    std::thread thread_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
