#include "FrameQueue.h"

#include "device/LogCustom.h"

FrameQueue::FrameQueue(int32_t frameType, int count)
    : frameType_(frameType), pool_(std::make_unique<FramePool>(frameType, count)) {
    MX_LOG("mFrameType:%d\n", frameType_);
}

FrameQueue::~FrameQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();  // the pool owns the frames' memory
    }
    MX_LOG("mFrameType:%d\n", frameType_);
}

Frame* FrameQueue::AllocFrame(int32_t frameType) {
    if (!pool_) {
        MX_LOG("mPtrFramePool:%p is invliad.\n", static_cast<void*>(pool_.get()));
        return nullptr;
    }
    return pool_->AllocFrame(frameType);
}

void FrameQueue::FreeFrame(Frame* frame) {
    pool_->FreeFrame(frame);
}

int FrameQueue::Push(Frame* frame) {
    if (frame == nullptr) return -1;
    Frame* dropped[kMaxLength] = {};
    int drops = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (queue_.size() >= static_cast<std::size_t>(kMaxLength) && drops < kMaxLength) {
            dropped[drops++] = queue_.front();
            queue_.pop_front();
        }
        queue_.push_back(frame);
    }
    cv_.notify_one();
    // The oldest frames go back to the pool outside the queue's lock, so that a consumer is not
    // held up while their buffers are cleared.
    for (int i = 0; i < drops; ++i)
        pool_->FreeFrame(dropped[i]);
    return -1;
}

Frame* FrameQueue::Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, kPopWait, [this] { return !queue_.empty(); })) return nullptr;
    Frame* frame = queue_.front();
    queue_.pop_front();
    return frame;
}

std::size_t FrameQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}
