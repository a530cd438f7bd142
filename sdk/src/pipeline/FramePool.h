// A fixed set of frames of one type. A frame is always in exactly one place: the pool's free
// list, one queue, or the hands of whoever took it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Frame.h"
#include "FrameRing.h"

class FramePool {
public:
    FramePool(int32_t frameType, int count);
    virtual ~FramePool();

    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // The front free frame, marked in use; null for another type or when the pool is empty.
    Frame* AllocFrame(int32_t frameType);
    // Resets the frame and puts it at the back of the free list. A null frame, a frame of
    // another pool or a frame that is already free is logged and ignored.
    void FreeFrame(Frame* frame);

    int32_t frameType() const { return frameType_; }
    int frameCount() const { return static_cast<int>(frames_.size()); }
    std::size_t freeCount() const;
    bool owns(const Frame* frame) const { return frame != nullptr && frame->owner_ == this; }

private:
    // Every header field but inUse, and the whole buffer.
    static void reset(Frame& frame);

    const int32_t frameType_;
    std::vector<std::unique_ptr<Frame>> frames_;  // every frame this pool made
    mutable std::mutex mutex_;
    FrameRing free_;
};
