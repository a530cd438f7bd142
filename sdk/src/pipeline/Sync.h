// Pairs the depth, IR and colour frames of one raw buffer by their frameIndex and publishes
// complete sets, on its own thread ("Sync"). Also carries the pending frame-kind mask and the
// two frame events of the session.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "FrameQueue.h"
#include "device/NamedEvents.h"
#include "device/StoppableThread.h"

class Sync : public StoppableThread {
public:
    static constexpr int kRingSlots = 6;
    // Decoded frames of one kind that Sync may hold at once: one per ring slot, the published set
    // and the set a reader took, until it is given back.
    static constexpr int kHeldPerKind = kRingSlots + 2;
    static constexpr std::chrono::milliseconds kSingleWait{30};
    static constexpr std::chrono::milliseconds kSyncWait{70};

    // What a reader asks for: the frames of the next set are copied into its records.
    struct Request {
        uint32_t frameIndex = 0;
        Frame* depth = nullptr;
        Frame* ir = nullptr;
        Frame* colour = nullptr;
        bool gotDepth = false;
        bool gotIr = false;
        bool gotColour = false;
        uint32_t contentFlags = 0;
    };

    Sync(FrameQueue& depthQueue, FrameQueue& irQueue, FrameQueue& colourQueue);
    ~Sync() override;

    // Creates "SingleFrameReady_<serial>" and "SyncFrameReady_<serial>". An event that another
    // session already holds is never shared: the name then gets a "#<n>" suffix. Names once.
    int setEventNames(const char* serialNumber);
    const char* singleEventName() const { return singleName_; }
    const char* syncEventName() const { return syncName_; }

    // Switching on empties the ring (on the Sync thread, before its next set).
    int SetSyncEnable(bool enable);
    bool syncEnabled() const { return enabled_.load(); }

    // Decoders: OR the kinds into the pending mask and set the single-frame event.
    void SetSingleFrameReady(uint8_t mask);
    // Readers without synchronisation: wait for the single-frame event, then take the mask.
    bool waitSingleFrame(std::chrono::milliseconds timeout);
    uint8_t takePendingMask();

    // Waits for a published set and copies it into the request's records.
    bool getSyncFrames(Request& request);

protected:
    void Run() override;

private:
    struct Slot {
        uint32_t frameIndex = 0;
        Frame* colour = nullptr;
        Frame* depth = nullptr;
        Frame* ir = nullptr;
        uint32_t contentFlags = 0;
        bool inUse = false;
    };
    enum Kind { kDepth = 0, kIr = 1, kColour = 2 };

    void drain(FrameQueue& queue, Kind kind);
    void file(Frame* frame, Kind kind);
    int findSlot(uint32_t frameIndex);
    void releaseSlot(Slot& slot);
    void reset();
    void publishHead();
    void dropUnreachableHeads();
    void releaseSpent();
    Frame*& member(Slot& slot, Kind kind);
    FrameQueue& queueOf(Kind kind);

    FrameQueue& depthQueue_;
    FrameQueue& irQueue_;
    FrameQueue& colourQueue_;

    std::atomic<bool> enabled_{false};
    std::atomic<bool> resetPending_{false};

    std::mutex maskMutex_;
    uint8_t pendingMask_ = 0;

    std::mutex eventMutex_;  // naming only
    EventHandle singleEvent_;
    EventHandle syncEvent_;
    std::atomic<host::NamedEvent*> single_{nullptr};
    std::atomic<host::NamedEvent*> sync_{nullptr};
    char singleName_[128] = {};
    char syncName_[128] = {};

    // Ring state: the Sync thread only.
    Slot ring_[kRingSlots];
    int head_ = 0;
    int tail_ = 0;

    std::mutex outputMutex_;
    Slot output_;
    Slot spent_;  // read by a reader, returned to the pools on the Sync thread
};
