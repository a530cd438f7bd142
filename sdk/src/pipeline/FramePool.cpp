/*
 * Hands out a fixed set of equal-sized frames of one type, each made once in the constructor with
 * a zero-filled buffer and tagged with this pool as its owner. AllocFrame takes the front of the
 * free ring and FreeFrame clears a frame and appends it at the back, so frames come back round in
 * the order they were released. The inUse flag, changed only under mutex_, decides whether a
 * release is accepted.
 */
#include "FramePool.h"

#include <cstring>

#include "device/LogCustom.h"

// A negative count gives an empty pool, and free_ gets one slot per frame. An invalid type is only
// logged; frames are still built from whatever info reports.
FramePool::FramePool(int32_t frameType, int count)
    : frameType_(frameType), free_(count > 0 ? static_cast<std::size_t>(count) : 0) {
    const FrameTypeInfo info = frameTypeInfo(frameType);
    if (!info.valid) MX_LOG("type: %d is invalid.\n", frameType);
    frames_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_unique<Frame>();
        frame->frameType = frameType;
        frame->pixelFormat = info.pixelFormat;
        frame->capacity = info.capacity;
        if (info.capacity > 0) {
            frame->storage_ = std::make_unique<uint8_t[]>(info.capacity);  // zero-filled
            frame->pFrameData = frame->storage_.get();
        }
        frame->owner_ = this;
        free_.push_back(frame.get());
        frames_.push_back(std::move(frame));
    }
}

FramePool::~FramePool() = default;

Frame* FramePool::AllocFrame(int32_t frameType) {
    // No lock is needed for this check, since frameType_ is fixed at construction.
    if (frameType != frameType_) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) {
        MX_LOG("FramePool of %d is exhausted\n", frameType_);
        return nullptr;
    }
    Frame* frame = free_.front();
    free_.pop_front();
    frame->inUse = 1;
    return frame;
}

// frameType, capacity, the buffer pointer and owner_ are left alone, so the next AllocFrame gets a
// frame whose buffer can be reused as it is.
void FramePool::reset(Frame& frame) {
    frame.frameIndex = 0;
    frame.pixelFormat = kPixelFormatFree;
    frame.syncFlag = 0;
    if (frame.pFrameData != nullptr) std::memset(frame.pFrameData, 0, frame.capacity);
    frame.dataLen = 0;
    frame.reserved = 0.0f;
    frame.depthRange = 0;
    frame.width = 0;
    frame.height = 0;
    frame.contentFlags = 0;
}

void FramePool::FreeFrame(Frame* frame) {
    if (frame == nullptr) {
        MX_LOG("frame is NULL, type:%d\n", frameType_);
        return;
    }
    // owns only compares owner_ with this pool, so this check needs no lock.
    if (!owns(frame)) {
        MX_LOG("frame:%p is not of this pool, type:%d\n", static_cast<void*>(frame), frameType_);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (frame->inUse == 0) {
            MX_LOG("frame:%p is already free, type:%d\n", static_cast<void*>(frame), frameType_);
            return;
        }
        frame->inUse = 0;  // from here on a second release is refused
    }
    // Between the two locks the frame is in no list and in nobody's hands, so clearing its buffer
    // (megabytes for colour and raw frames) holds up no other thread's alloc or release.
    reset(*frame);
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(frame);
}

std::size_t FramePool::freeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return free_.size();
}
