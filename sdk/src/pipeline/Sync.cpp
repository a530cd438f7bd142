/*
 * Pairs depth, IR and colour frames of the same frameIndex on the "Sync" thread. Decoder threads
 * call SetSingleFrameReady, which ORs their kinds into the pending mask and sets the single-frame
 * event. Run waits on that event, drains the signalled queues into a six-slot ring with file(),
 * drops heads that can no longer complete, and moves a complete head into output_, setting the
 * sync event. getSyncFrames copies output_ into the reader's records and parks it in spent_, which
 * Run returns to the pools. The ring is touched only by the Sync thread, while output_ and spent_
 * are shared with readers under outputMutex_.
 */
#include "Sync.h"

#include <cstdio>

#include "device/LogCustom.h"

namespace {
constexpr int kNoEventStatus = 131132;    // 0x2003C

// Serialises the naming of every session's events, so that two sessions never take one name.
std::mutex& namingMutex() {
    // A single process-wide mutex, so naming in one session cannot interleave with another.
    static std::mutex m;
    return m;
}

bool sizeMatches(const Frame& f, uint32_t bytesPerPixel) {
    // Only frames whose data length equals exactly width x height x bytes per pixel are filed.
    return f.width != 0 && f.height != 0 && f.dataLen == uint32_t{f.width} * f.height * bytesPerPixel;
}
}  // namespace

Sync::Sync(FrameQueue& depthQueue, FrameQueue& irQueue, FrameQueue& colourQueue)
    : StoppableThread("Sync"), depthQueue_(depthQueue), irQueue_(irQueue), colourQueue_(colourQueue) {}

Sync::~Sync() {
    StopAndJoin();
    // Frames still held in the ring, the output set and the spent set go back to their pools
    // before the events close.
    reset();
    closeNamedEvent(&singleEvent_);
    closeNamedEvent(&syncEvent_);
}

int Sync::setEventNames(const char* serialNumber) {
    const char* serial = serialNumber != nullptr ? serialNumber : "";
    std::lock_guard<std::mutex> naming(namingMutex());
    std::lock_guard<std::mutex> lock(eventMutex_);
    // Names are chosen once; a second call keeps the existing events.
    if (singleEvent_ && syncEvent_) return 0;
    for (int n = 1; n < 1000; ++n) {
        char single[sizeof singleName_];
        char sync[sizeof syncName_];
        if (n == 1) {
            std::snprintf(single, sizeof single, "SingleFrameReady_%s", serial);
            std::snprintf(sync, sizeof sync, "SyncFrameReady_%s", serial);
        } else {
            std::snprintf(single, sizeof single, "SingleFrameReady_%s#%d", serial, n);
            std::snprintf(sync, sizeof sync, "SyncFrameReady_%s#%d", serial, n);
        }
        EventHandle a;
        EventHandle b;
        // A creation failure gives up at once rather than trying the next suffix.
        if (createNamedEvent(&a, single) != kEventOk || createNamedEvent(&b, sync) != kEventOk) {
            MX_LOG("create event %s failed.\n", single);
            return -1;
        }
        // Held by someone else already: another session owns this name.
        if (a.use_count() > 1 || b.use_count() > 1) continue;
        singleEvent_ = std::move(a);
        syncEvent_ = std::move(b);
        std::snprintf(singleName_, sizeof singleName_, "%s", single);
        std::snprintf(syncName_, sizeof syncName_, "%s", sync);
        // The raw pointers are published only after the handles are stored, so threads reading
        // single_ or sync_ never see an event that is not yet owned.
        single_.store(singleEvent_.get());
        sync_.store(syncEvent_.get());
        return 0;
    }
    MX_LOG("no free event name for serial %s\n", serial);
    return -1;
}

int Sync::SetSyncEnable(bool enable) {
    MX_LOG("isEnable:%d\n", enable ? 1 : 0);
    // Only a switch from off to on asks for a reset. The reset runs at the top of Run's loop, so
    // stale slots are emptied before new sets form.
    if (enable && !enabled_.load()) resetPending_.store(true);
    enabled_.store(enable);
    return 0;
}

void Sync::SetSingleFrameReady(uint8_t mask) {
    {
        std::lock_guard<std::mutex> lock(maskMutex_);
        // The mask is updated even when no event exists yet, so the kinds are not lost.
        pendingMask_ |= mask;
    }
    host::NamedEvent* event = single_.load();
    if (event == nullptr) {
        MX_LOG("XnxnOSSetEvent failed, status: %d\n", kNoEventStatus);
        return;
    }
    event->set();
}

bool Sync::waitSingleFrame(std::chrono::milliseconds timeout) {
    host::NamedEvent* event = single_.load();
    if (event == nullptr) return false;
    return event->wait(timeout);
}

uint8_t Sync::takePendingMask() {
    std::lock_guard<std::mutex> lock(maskMutex_);
    const uint8_t mask = pendingMask_;
    pendingMask_ = 0;
    return mask;
}

bool Sync::getSyncFrames(Request& request) {
    host::NamedEvent* event = sync_.load();
    // Waits at most kSyncWait (70 ms) for a published set.
    if (event == nullptr || !event->wait(kSyncWait)) return false;
    std::lock_guard<std::mutex> lock(outputMutex_);
    // The event may still be set for a set that a reader already took along with a newer one.
    if (output_.depth == nullptr && output_.ir == nullptr && output_.colour == nullptr) return false;
    request.frameIndex = output_.frameIndex;
    request.contentFlags = output_.contentFlags;
    auto take = [](Frame* from, Frame* into, bool& got) {
        // A kind is skipped when either record is missing or the data would not fit; its got flag
        // is then left as it was.
        if (from == nullptr || into == nullptr || from->dataLen > into->capacity) return;
        from->copyTo(*into);
        got = true;
    };
    take(output_.depth, request.depth, request.gotDepth);
    take(output_.ir, request.ir, request.gotIr);
    take(output_.colour, request.colour, request.gotColour);
    // Returning frames to their pools clears them; the Sync thread does that off the reader's road,
    // woken now (with nothing pending) so that the clearing is over before the next set arrives.
    if (spent_.inUse) releaseSlot(spent_);
    spent_ = output_;
    spent_.inUse = true;
    // output_ is emptied, so a later wake-up on the same event finds nothing and returns false.
    output_ = Slot{};
    if (host::NamedEvent* single = single_.load()) single->set();
    return true;
}

Frame*& Sync::member(Slot& slot, Kind kind) {
    switch (kind) {
        case kDepth:
            return slot.depth;
        case kIr:
            return slot.ir;
        case kColour:
            break;
    }
    // kColour and any other value fall through to the colour member.
    return slot.colour;
}

FrameQueue& Sync::queueOf(Kind kind) {
    switch (kind) {
        case kDepth:
            return depthQueue_;
        case kIr:
            return irQueue_;
        case kColour:
            break;
    }
    return colourQueue_;
}

void Sync::releaseSlot(Slot& slot) {
    for (Kind kind : {kDepth, kIr, kColour}) {
        Frame*& frame = member(slot, kind);
        if (frame != nullptr) queueOf(kind).FreeFrame(frame);
        frame = nullptr;
    }
    slot.inUse = false;
    slot.frameIndex = 0;
    slot.contentFlags = 0;
}

void Sync::reset() {
    {
        std::lock_guard<std::mutex> lock(outputMutex_);
        releaseSlot(output_);
        releaseSlot(spent_);
    }
    for (Slot& slot : ring_)
        releaseSlot(slot);
    head_ = 0;
    tail_ = 0;
}

int Sync::findSlot(uint32_t frameIndex) {
    // newest is the slot just before tail_. For example, tail_ 0 gives 5.
    const int newest = (tail_ + kRingSlots - 1) % kRingSlots;
    // An index no newer than the newest slot can only join an existing slot; if none holds it, the
    // frame is dropped.
    if (ring_[newest].inUse && frameIndex <= ring_[newest].frameIndex) {
        for (int i = 0; i < kRingSlots; ++i)
            if (ring_[i].inUse && ring_[i].frameIndex == frameIndex) return i;
        return -1;
    }
    // A new index takes tail_, and any set still there is evicted first.
    if (ring_[tail_].inUse) releaseSlot(ring_[tail_]);
    return tail_;
}

void Sync::file(Frame* frame, Kind kind) {
    // Colour frames carry 3 bytes per pixel and depth and IR frames carry 2.
    const uint32_t bytesPerPixel = kind == kColour ? 3 : 2;
    const Slot& head = ring_[head_];
    const uint32_t headIndex = head.inUse ? head.frameIndex : 0;
    int slotIndex = -1;
    // Frames older than the head, or with a data length that does not match their size, are
    // returned to their pool.
    if (sizeMatches(*frame, bytesPerPixel) && frame->frameIndex >= headIndex)
        slotIndex = findSlot(frame->frameIndex);
    if (slotIndex < 0) {
        queueOf(kind).FreeFrame(frame);
        return;
    }
    Slot& slot = ring_[slotIndex];
    Frame*& held = member(slot, kind);
    if (held != nullptr) queueOf(kind).FreeFrame(held);  // a second frame of one kind replaces the first
    held = frame;
    slot.frameIndex = frame->frameIndex;
    // The slot takes the content flags of the frame filed last.
    slot.contentFlags = frame->contentFlags;
    slot.inUse = true;
    if (slotIndex == tail_) {
        tail_ = (tail_ + 1) % kRingSlots;
        // When the ring is full, the oldest slot stops being head and is evicted the next time
        // tail reuses it.
        if (tail_ == head_) head_ = (head_ + 1) % kRingSlots;
    }
}

void Sync::drain(FrameQueue& queue, Kind kind) {
    while (queue.size() > 0) {
        Frame* frame = queue.Pop();
        if (frame == nullptr) break;
        file(frame, kind);
    }
}

namespace {

uint32_t presentKinds(const Frame* depth, const Frame* ir, const Frame* colour) {
    return (depth != nullptr ? kContentDepth : 0u) | (ir != nullptr ? kContentIR : 0u) |
           (colour != nullptr ? kContentColour : 0u);
}

}  // namespace

// Frames of one kind arrive in order, so a head still missing a kind that a later slot already
// holds can never be completed: it is dropped instead of holding back the complete sets behind it.
void Sync::dropUnreachableHeads() {
    while (head_ != tail_) {
        Slot& head = ring_[head_];
        if (!head.inUse) return;
        // Example: the head wants depth and IR but holds only depth, and a later slot holds IR.
        // The head is released and the next slot is checked.
        const uint32_t wanted = head.contentFlags & (kContentDepth | kContentIR | kContentColour);
        const uint32_t missing = wanted & ~presentKinds(head.depth, head.ir, head.colour);
        if (missing == 0) return;
        uint32_t later = 0;
        for (int i = (head_ + 1) % kRingSlots; i != tail_; i = (i + 1) % kRingSlots)
            if (ring_[i].inUse) later |= presentKinds(ring_[i].depth, ring_[i].ir, ring_[i].colour);
        if ((missing & later) == 0) return;
        releaseSlot(head);
        head_ = (head_ + 1) % kRingSlots;
    }
}

void Sync::releaseSpent() {
    Slot spent;
    {
        std::lock_guard<std::mutex> lock(outputMutex_);
        if (!spent_.inUse) return;
        // The slot is copied out under the lock, and its frames are freed outside it, so the lock
        // is not held while they go back to their pools.
        spent = spent_;
        spent_ = Slot{};
    }
    releaseSlot(spent);
}

void Sync::publishHead() {
    Slot& head = ring_[head_];
    const uint32_t wanted = head.contentFlags & (kContentDepth | kContentIR | kContentColour);
    uint32_t present = 0;
    if (head.depth != nullptr) present |= kContentDepth;
    if (head.ir != nullptr) present |= kContentIR;
    if (head.colour != nullptr) present |= kContentColour;
    // A head that has not collected every kind its flags ask for is left to wait.
    if (!head.inUse || (present & wanted) != wanted) return;
    {
        std::lock_guard<std::mutex> lock(outputMutex_);
        // A set that no reader has taken yet is released and replaced by the newer one.
        releaseSlot(output_);
        output_.depth = head.depth;
        output_.ir = head.ir;
        output_.colour = head.colour;
        output_.contentFlags = present;
        output_.frameIndex = head.frameIndex;
        output_.inUse = true;
        // The head slot stays inUse with null frames until findSlot evicts it.
        head.depth = head.ir = head.colour = nullptr;
    }
    if (host::NamedEvent* event = sync_.load()) event->set();
    head_ = (head_ + 1) % kRingSlots;
}

void Sync::Run() {
    while (isRunning()) {
        // The spent set is released on every pass, including the wake-up that getSyncFrames
        // triggers with an empty mask.
        if (resetPending_.exchange(false)) reset();
        releaseSpent();
        if (!enabled_.load()) {
            SleepFor(std::chrono::milliseconds(5));
            continue;
        }
        if (single_.load() == nullptr) {
            SleepFor(kSingleWait);
            continue;
        }
        if (!waitSingleFrame(kSingleWait)) continue;
        const uint8_t mask = takePendingMask();
        if (mask == 0) continue;
        // The queues are drained in the order colour, depth, IR, and at most one set is published
        // per wake-up.
        if (mask & kContentColour) drain(colourQueue_, kColour);
        if (mask & kContentDepth) drain(depthQueue_, kDepth);
        if (mask & kContentIR) drain(irQueue_, kIr);
        dropUnreachableHeads();
        if (head_ == tail_) continue;
        publishHead();
    }
}
