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
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->finished = false;
    }
    runState_.store(kRunning);
    try {
        thread_ = std::thread(&StoppableThread::ThreadFunc, this, shared_, name_);
    } catch (const std::system_error& e) {
        runState_.store(kNeverStarted);
        MX_LOG("%s xnOSCreateThread is failed. ret:%d, error:%d\n", name_.c_str(), 0x10001, e.code().value());
    }
    return 0;
}

void StoppableThread::Stop() {
    MX_LOG("%s mPtrThreadHandle:%d\n", name_.c_str(), thread_.joinable() ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        runState_.store(kStopRequested);
    }
    shared_->changed.notify_all();
}

void StoppableThread::Join() {
    MX_LOG("%s mPtrThreadHandle:%d begin\n", name_.c_str(), thread_.joinable() ? 1 : 0);
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Joined from its own body (an owner destroyed on its own thread): the thread cannot wait
            // for itself, so it is let go. What it touches after Run is its own; a later Start gets
            // fresh state.
            MX_LOG("%s joined from its own thread.\n", name_.c_str());
            thread_.detach();
            shared_ = std::make_shared<Shared>();
        } else {
            int ret = 0;
            {
                std::unique_lock<std::mutex> lock(shared_->mutex);
                if (!shared_->changed.wait_for(lock, kJoinWarnAfter, [this] { return shared_->finished; })) {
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
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return !shared_->changed.wait_for(lock, period, [this] { return runState_.load() != kRunning; });
}

void StoppableThread::ThreadFunc(StoppableThread* self, std::shared_ptr<Shared> shared, std::string name) {
    self->Run();
    // From here on the object may be gone (its owner may have been destroyed by Run).
    MX_LOG("%s Exit.\n", name.c_str());
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
    }
    shared->changed.notify_all();
}
