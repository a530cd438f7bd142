// Working memory that grows to the largest size asked for and is then reused, so a steady
// image size costs no allocation per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vad {

class ScratchBuffer {
public:
    uint8_t* bytes(std::size_t count) {
        if (count > data_.size()) data_.resize(count);
        return data_.data();
    }
    template <class T>
    T* as(std::size_t count) {
        return reinterpret_cast<T*>(bytes(count * sizeof(T)));
    }

private:
    std::vector<uint8_t> data_;
};

// A few scratch sets for operations that several threads call at once: a caller takes a free
// set, or waits for one when all are busy.
class ScratchPool {
public:
    struct Set {
        ScratchBuffer pixels;
        ScratchBuffer table;
        ScratchBuffer rows;
    };

    class Lease {
    public:
        Lease(std::unique_lock<std::mutex> lock, Set& set) : lock_(std::move(lock)), set_(set) {}
        Set& operator*() { return set_; }
        Set* operator->() { return &set_; }

    private:
        std::unique_lock<std::mutex> lock_;
        Set& set_;
    };

    Lease acquire() {
        for (auto& slot : slots_) {
            std::unique_lock<std::mutex> lock(slot.mutex, std::try_to_lock);
            if (lock.owns_lock()) return Lease(std::move(lock), slot.set);
        }
        Slot& slot = slots_[next_.fetch_add(1) % slots_.size()];
        return Lease(std::unique_lock<std::mutex>(slot.mutex), slot.set);
    }

private:
    struct Slot {
        std::mutex mutex;
        Set set;
    };
    std::array<Slot, 3> slots_;
    std::atomic<unsigned> next_{0};
};

}  // namespace vad
