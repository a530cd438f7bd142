// A first-in first-out list of frame pointers with a fixed capacity, made once: pushing and
// popping never allocate (a std::deque allocates a node whenever its end crosses one).
#pragma once

#include <cstddef>
#include <vector>

struct Frame;

class FrameRing {
public:
    explicit FrameRing(std::size_t capacity) : slots_(capacity > 0 ? capacity : 1, nullptr) {}

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return slots_.size(); }

    // False (and nothing stored) when the ring is full.
    bool push_back(Frame* frame) {
        if (size_ == slots_.size()) return false;
        slots_[(head_ + size_) % slots_.size()] = frame;
        ++size_;
        return true;
    }
    Frame* front() const { return size_ > 0 ? slots_[head_] : nullptr; }
    void pop_front() {
        if (size_ == 0) return;
        slots_[head_] = nullptr;
        head_ = (head_ + 1) % slots_.size();
        --size_;
    }
    void clear() {
        while (!empty())
            pop_front();
    }

private:
    std::vector<Frame*> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};
