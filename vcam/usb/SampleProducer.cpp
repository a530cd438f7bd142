/*
 * Runs a thread that fills a three-slot ring ahead of the consumer. produced_, taken_ and
 * released_ are positions counted from the start of the current run, and a sample's slot is its
 * position modulo kSlots. The consumer calls Begin, then takes each sample, sends it and releases
 * it before taking the next. Begin and End both bump run_, so a frame whose rendering spans either
 * call is thrown away.
 */
#include "SampleProducer.h"

#include "model/CameraModel.h"
#include "model/StreamSource.h"

namespace vcam {

namespace {
constexpr auto kIdleWait = std::chrono::milliseconds(50);
}

SampleProducer::SampleProducer(CameraModel& model, StreamSource& source, std::mutex& sourceMutex,
                               std::size_t capacity)
    : StoppableThread("SampleProducer"),
      model_(model),
      source_(source),
      sourceMutex_(sourceMutex),
      capacity_(capacity) {
    // Left uninitialised: a source writes only what it sends.
    for (auto& buffer : buffers_)
        buffer.reset(new uint8_t[capacity_]);
}

SampleProducer::~SampleProducer() {
    Halt();
}

void SampleProducer::Halt() {
    Stop();
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
    Join();
}

void SampleProducer::Begin(uint32_t firstFrame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++run_;
        producing_ = true;
        firstFrame_ = firstFrame;
        produced_ = taken_ = released_ = 0;
    }
    changed_.notify_all();
}

void SampleProducer::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++run_;
    producing_ = false;
    produced_ = taken_ = released_ = 0;
}

bool SampleProducer::Take(Sample* sample, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, timeout,
                           [this] { return producing_ && taken_ == released_ && taken_ < produced_; })) {
        return false;
    }
    // Example: with taken_ 4 and firstFrame_ 10, the sample comes from slot 1 and carries frame
    // 14.
    const std::size_t slot = taken_ % kSlots;
    sample->data = buffers_[slot].get();
    sample->length = lengths_[slot];
    sample->frameNumber = firstFrame_ + taken_;
    ++taken_;
    return true;
}

void SampleProducer::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (released_ < taken_) ++released_;
    }
    changed_.notify_all();
}

void SampleProducer::Run() {
    while (isRunning()) {
        uint64_t run = 0;
        uint32_t index = 0;
        uint32_t frameNumber = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A slot is free while fewer than kSlots samples are ready or taken.
            const bool free = changed_.wait_for(lock, kIdleWait, [this] {
                // Example: with produced_ 5 and released_ 3, samples 3 and 4 hold slots 0 and 1,
                // so slot 2 is free.
                return !isRunning() || (producing_ && produced_ - released_ < kSlots);
            });
            if (!free || !isRunning()) continue;
            run = run_;
            index = produced_;
            frameNumber = firstFrame_ + produced_;
        }
        // The settings are the camera's at the time the frame is rendered.
        StreamSettings settings = model_.Stream();
        settings.syncByte = uint8_t(frameNumber);
        settings.streamStart = index == 0;
        const std::size_t slot = index % kSlots;
        std::size_t length = 0;
        {
            std::lock_guard<std::mutex> lock(sourceMutex_);
            length = source_.nextBuffer(buffers_[slot].get(), capacity_, frameNumber, settings);
        }
        // This keeps lengths_ within the slot's size whatever the source returns.
        if (length > capacity_) length = 0;  // a source that claims more than it may write sends nothing
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The slot is not counted, so the new run writes over it.
            if (run != run_) continue;  // the run ended or began again meanwhile: dropped
            lengths_[slot] = length;
            ++produced_;
        }
        changed_.notify_all();
    }
}

}  // namespace vcam
