#include "StoppableThread.h"

#include "LogCustom.h"

namespace {
constexpr int kJoinTimedOut = 0x20015;
}

StoppableThread::StoppableThread(std::string name) : name_(std::move(name)) {}

StoppableThread::~StoppableThread() {
    StopAndJoin();
}

void StoppableThread::StopAndJoin() {
    if (runState_.load() == kRunning) Stop();
    Join();
}

int StoppableThread::Start() {
    if (thread_.joinable()) {
        MX_LOG("Do not repeat invoke Start:%s, if not Stop previous.\n", name_.c_str());
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        finished_ = false;
    }
    runState_.store(kRunning);
    try {
        thread_ = std::thread(&StoppableThread::ThreadFunc, this);
    } catch (const std::system_error& e) {
        runState_.store(kNeverStarted);
        MX_LOG("%s xnOSCreateThread is failed. ret:%d, error:%d\n", name_.c_str(), 0x10001, e.code().value());
    }
    return 0;
}

void StoppableThread::Stop() {
    MX_LOG("%s mPtrThreadHandle:%d\n", name_.c_str(), thread_.joinable() ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        runState_.store(kStopRequested);
    }
    stateChanged_.notify_all();
}

void StoppableThread::Join() {
    MX_LOG("%s mPtrThreadHandle:%d begin\n", name_.c_str(), thread_.joinable() ? 1 : 0);
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Joined from its own body (an owner destroyed on its own thread): let it end alone.
            thread_.detach();
        } else {
            int ret = 0;
            {
                std::unique_lock<std::mutex> lock(stateMutex_);
                if (!stateChanged_.wait_for(lock, kJoinWarnAfter, [this] { return finished_; })) {
                    ret = kJoinTimedOut;
                }
            }
            MX_LOG("%s ret:%d\n", name_.c_str(), ret);
            thread_.join();
        }
    }
    MX_LOG("%s end\n", name_.c_str());
}

bool StoppableThread::SleepFor(std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    return !stateChanged_.wait_for(lock, period, [this] { return runState_.load() != kRunning; });
}

void StoppableThread::ThreadFunc() {
    Run();
    MX_LOG("%s Exit.\n", name_.c_str());
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        finished_ = true;
    }
    stateChanged_.notify_all();
}
