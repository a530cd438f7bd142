// A queue of at most two frames that owns the pool its frames come from. A push onto a full
// queue gives the oldest frame back to the pool instead of blocking the producer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "FramePool.h"

class FrameQueue {
public:
    static constexpr int kMaxLength = 2;
    static constexpr std::chrono::milliseconds kPopWait{70};

    FrameQueue(int32_t frameType, int count);
    virtual ~FrameQueue();

    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    Frame* AllocFrame(int32_t frameType);
    void FreeFrame(Frame* frame);
    int Push(Frame* frame);
    // The oldest frame, waiting at most kPopWait; null when none came.
    Frame* Pop();

    std::size_t size() const;
    int32_t frameType() const { return frameType_; }
    FramePool* pool() { return pool_.get(); }

private:
    const int32_t frameType_;
    std::unique_ptr<FramePool> pool_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    FrameRing queue_{kMaxLength};
};
