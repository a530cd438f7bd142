// Renders a connection's samples ahead of their send time into a ring of buffers allocated once.
// Samples come out in order with consecutive frame numbers; the consumer takes one, writes it and
// gives it back. Begin and End are called by the consumer's thread only.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/StoppableThread.h"

namespace vcam {

class CameraModel;
class StreamSource;

class SampleProducer : public StoppableThread {
public:
    static constexpr std::size_t kSlots = 3;

    // sourceMutex is held around every call of the source, so that one producer at a time renders.
    SampleProducer(CameraModel& model, StreamSource& source, std::mutex& sourceMutex, std::size_t capacity);
    ~SampleProducer() override;

    struct Sample {
        const uint8_t* data = nullptr;
        std::size_t length = 0;  // 0: the source had nothing for this frame
        uint32_t frameNumber = 0;
    };

    // Starts a fresh run whose first sample is numbered firstFrame; samples not taken are dropped.
    void Begin(uint32_t firstFrame);
    // Ends the run: nothing more is rendered, samples not taken are dropped.
    void End();
    // Waits up to timeout for the next sample of the run. The sample stays valid until Release.
    bool Take(Sample* sample, std::chrono::milliseconds timeout);
    void Release();

    // Ends the thread; used by the owner before it goes away.
    void Halt();

protected:
    void Run() override;

private:
    CameraModel& model_;
    StreamSource& source_;
    std::mutex& sourceMutex_;
    const std::size_t capacity_;
    std::array<std::unique_ptr<uint8_t[]>, kSlots> buffers_;

    // Everything below is guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool producing_ = false;
    uint64_t run_ = 0;  // changes with every Begin and End
    uint32_t firstFrame_ = 0;
    uint32_t produced_ = 0;  // samples of the run that are ready, counted from the run's start
    uint32_t taken_ = 0;     // samples of the run given to the consumer
    uint32_t released_ = 0;  // samples of the run given back
    std::array<std::size_t, kSlots> lengths_{};
};

}  // namespace vcam
