// The recorders' bounded ring of frames. One slot stays free, so it holds capacity - 1 frames; a full
// ring drops its oldest frame instead of making the producer wait. Not locked: its owner locks.
#pragma once

#include <vector>

#include "CycleFrame.h"

class CycleRing {
public:
    // Allocates the slots and empties the ring; a capacity below 2 is raised to 2.
    void setCapacity(unsigned capacity);
    // Empties the ring; the slots keep their buffers.
    void clear() { front_ = rear_ = 0; }
    // Deep-copies the frame into the next slot, reusing that slot's buffers. Ignored before
    // setCapacity.
    void push(const CycleFrame& frame);
    // Moves the oldest frame into out (whose buffers go back to the ring); false when empty.
    bool pop(CycleFrame& out);

    bool isEmpty() const { return front_ == rear_; }
    bool isFull() const { return !slots_.empty() && (rear_ + 1) % capacity() == front_; }
    int size() const { return slots_.empty() ? 0 : (rear_ - front_ + capacity()) % capacity(); }
    int capacity() const { return static_cast<int>(slots_.size()); }

private:
    std::vector<CycleFrame> slots_;
    int front_ = 0;
    int rear_ = 0;
};
