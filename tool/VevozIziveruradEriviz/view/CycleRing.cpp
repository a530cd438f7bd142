/*
 * Stores frames in a fixed vector of slots, indexed by front_ and rear_ modulo capacity. Push
 * reuses the slot's buffers and pop swaps buffers with the caller, so no allocation happens once
 * every slot has held a frame.
 */
#include "CycleRing.h"

#include <algorithm>
#include <utility>

void CycleRing::setCapacity(unsigned capacity) {
    slots_.assign(std::max(capacity, 2u), CycleFrame{});
    clear();
}

void CycleRing::push(const CycleFrame& frame) {
    if (slots_.empty()) return;
    // Moving front_ on before writing drops the oldest frame and keeps one slot free, so a full
    // ring and an empty ring stay distinguishable.
    if (isFull()) front_ = (front_ + 1) % capacity();
    CycleFrame& slot = slots_[static_cast<std::size_t>(rear_)];
    // An empty image stays empty: release stops the slot from keeping an older frame's image.
    auto copy = [](const cv::Mat& from, cv::Mat& to) {
        if (from.empty())
            to.release();
        else
            from.copyTo(to);
    };
    copy(frame.ir, slot.ir);
    copy(frame.depth, slot.depth);
    copy(frame.rgb, slot.rgb);
    rear_ = (rear_ + 1) % capacity();
}

bool CycleRing::pop(CycleFrame& out) {
    if (isEmpty()) return false;
    CycleFrame& slot = slots_[static_cast<std::size_t>(front_)];
    std::swap(out.ir, slot.ir);
    std::swap(out.depth, slot.depth);
    std::swap(out.rgb, slot.rgb);
    front_ = (front_ + 1) % capacity();
    return true;
}
