#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PipelineSupport.h"
#include "pipeline/Sync.h"

using namespace pipetest;
using namespace std::chrono;

namespace {

// A running Sync over three queues of its own; frames are made by hand.
class SyncTest : public ::testing::Test {
protected:
    SyncTest() {
        depthRecord_.make(614400);
        irRecord_.make(614400);
        colourRecord_.make(6220800);
        sync_.setEventNames(::testing::UnitTest::GetInstance()->current_test_info()->name());
        sync_.SetSyncEnable(true);
        sync_.Start();
    }
    ~SyncTest() override { sync_.StopAndJoin(); }

    struct Record {
        Frame frame;
        std::unique_ptr<uint8_t[]> buffer;
        void make(uint32_t capacity) {
            buffer.reset(new uint8_t[capacity]);
            frame.pFrameData = buffer.get();
            frame.capacity = capacity;
        }
    };

    // Pushes a decoded frame of one kind (1 depth, 2 IR, 4 colour) and announces it.
    void push(uint8_t kind, uint32_t frameIndex, uint32_t contentFlags, uint16_t w = 640, uint16_t h = 480) {
        FrameQueue& q = queue(kind);
        Frame* f = q.AllocFrame(q.frameType());
        ASSERT_NE(f, nullptr);
        f->frameIndex = frameIndex;
        f->contentFlags = contentFlags;
        f->width = w;
        f->height = h;
        f->dataLen = uint32_t{w} * h * (kind == 4 ? 3 : 2);
        f->pFrameData[0] = static_cast<uint8_t>(frameIndex);
        q.Push(f);
        sync_.SetSingleFrameReady(kind);
        // A queue holds two frames at most: let Sync take this one before the next comes.
        for (int i = 0; i < 200 && q.size() > 0; ++i)
            std::this_thread::sleep_for(milliseconds(1));
        std::this_thread::sleep_for(milliseconds(2));
    }

    FrameQueue& queue(uint8_t kind) { return kind == 1 ? depth_ : (kind == 2 ? ir_ : colour_); }

    bool take(Sync::Request& r) {
        r = Sync::Request{};
        r.depth = &depthRecord_.frame;
        r.ir = &irRecord_.frame;
        r.colour = &colourRecord_.frame;
        return sync_.getSyncFrames(r);
    }

    // Waits until every frame of the three pools is back.
    bool allReturned() {
        for (int i = 0; i < 100; ++i) {
            if (depth_.pool()->freeCount() == 12 && ir_.pool()->freeCount() == 10 &&
                colour_.pool()->freeCount() == 12)
                return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }

    FrameQueue depth_{kFrameDepth, 12};
    FrameQueue ir_{kFrameIR, 10};
    FrameQueue colour_{kFrameColour, 12};
    Sync sync_{depth_, ir_, colour_};
    Record depthRecord_, irRecord_, colourRecord_;
};

}  // namespace

TEST_F(SyncTest, SetIsPublishedWhenItsColourArrives) {
    push(1, 7, 0x7);
    push(2, 7, 0x7);
    Sync::Request r;
    EXPECT_FALSE(take(r));
    push(4, 7, 0x7);
    ASSERT_TRUE(take(r));
    EXPECT_EQ(r.frameIndex, 7u);
    EXPECT_EQ(r.contentFlags, 0x7u);
    EXPECT_TRUE(r.gotDepth && r.gotIr && r.gotColour);
    EXPECT_EQ(depthRecord_.frame.frameIndex, 7u);
    EXPECT_EQ(colourRecord_.frame.frameIndex, 7u);
    EXPECT_EQ(colourRecord_.frame.dataLen, 921600u);
    EXPECT_EQ(irRecord_.frame.pFrameData[0], 7);
    EXPECT_TRUE(allReturned());
}

TEST_F(SyncTest, ToFOnlyBufferNeedsNoColour) {
    push(1, 3, 0x3);
    push(2, 3, 0x3);
    Sync::Request r;
    ASSERT_TRUE(take(r));
    EXPECT_EQ(r.contentFlags, 0x3u);
    EXPECT_FALSE(r.gotColour);
}

TEST_F(SyncTest, LateOrMalformedFramesAreDropped) {
    for (uint32_t i = 5; i <= 6; ++i) {
        push(1, i, 0x3);
        push(2, i, 0x3);
        Sync::Request r;
        ASSERT_TRUE(take(r));
    }
    push(4, 3, 0x7);            // older than the head
    push(1, 9, 0x3, 0, 0);      // 0x0
    push(2, 9, 0x3, 640, 480);  // its depth never comes in a usable form
    Frame* odd = depth_.AllocFrame(kFrameDepth);
    odd->frameIndex = 9;
    odd->width = 640;
    odd->height = 480;
    odd->dataLen = 1000;  // not width x height x 2
    depth_.Push(odd);
    sync_.SetSingleFrameReady(1);
    Sync::Request r;
    EXPECT_FALSE(take(r));
    sync_.SetSyncEnable(false);
    sync_.SetSyncEnable(true);  // empties the ring on the Sync thread
    EXPECT_TRUE(allReturned());
}

TEST_F(SyncTest, IncompleteSetIsOverrunAndItsFramesReturn) {
    push(1, 1, 0x7);
    push(2, 1, 0x7);  // the colour of buffer 1 never comes
    for (uint32_t i = 2; i <= 7; ++i) {
        push(1, i, 0x3);
        push(2, i, 0x3);
    }
    // The head moved past buffer 1; later sets come out one per wake-up.
    Sync::Request r;
    ASSERT_TRUE(take(r));
    EXPECT_GE(r.frameIndex, 2u);
    push(1, 8, 0x3);
    push(2, 8, 0x3);
    uint32_t last = r.frameIndex;
    while (take(r))
        last = r.frameIndex;
    EXPECT_GT(last, 2u);
    sync_.SetSyncEnable(false);
    sync_.SetSyncEnable(true);
    EXPECT_TRUE(allReturned());
}

// Frames of one kind come in order: once a later buffer's colour is in, the head's never comes.
TEST_F(SyncTest, HeadThatCanNoLongerCompleteGivesWayToTheNextSet) {
    push(1, 1, 0x7);
    push(2, 1, 0x7);  // the colour of buffer 1 is lost
    push(1, 2, 0x7);
    push(2, 2, 0x7);
    push(4, 2, 0x7);
    Sync::Request r;
    ASSERT_TRUE(take(r));
    EXPECT_EQ(r.frameIndex, 2u);
    EXPECT_TRUE(r.gotDepth && r.gotIr && r.gotColour);
    EXPECT_TRUE(allReturned());
}

TEST_F(SyncTest, SwitchingOffAndOnEmptiesRingAndOutput) {
    EventHandle published;
    ASSERT_EQ(createNamedEvent(&published, sync_.syncEventName()), kEventOk);
    push(1, 4, 0x3);
    push(2, 4, 0x3);
    ASSERT_TRUE(published->wait(milliseconds(2000)));
    // Published but not taken: the output slot holds it until the ring is emptied.
    sync_.SetSyncEnable(false);
    sync_.SetSyncEnable(true);
    EXPECT_TRUE(allReturned());
    Sync::Request r;
    EXPECT_FALSE(take(r) && r.gotDepth);
}

TEST(SyncEvents, TwoSessionsNeverShareAnEvent) {
    FrameQueue d{kFrameDepth, 1}, i{kFrameIR, 1}, c{kFrameColour, 1};
    for (const char* serial : {"SN-EQUAL", ""}) {
        Sync a(d, i, c);
        Sync b(d, i, c);
        ASSERT_EQ(a.setEventNames(serial), 0);
        ASSERT_EQ(b.setEventNames(serial), 0);
        EXPECT_STRNE(a.singleEventName(), b.singleEventName());
        EXPECT_STRNE(a.syncEventName(), b.syncEventName());
        EXPECT_EQ(std::string(a.singleEventName()), std::string("SingleFrameReady_") + serial);
        EXPECT_EQ(std::string(a.syncEventName()), std::string("SyncFrameReady_") + serial);
        // Setting one session's event does not wake the other's reader.
        a.SetSingleFrameReady(1);
        EXPECT_FALSE(b.waitSingleFrame(milliseconds(20)));
        EXPECT_TRUE(a.waitSingleFrame(milliseconds(20)));
    }
}

TEST(SyncEvents, TheNamedEventWakesAWaiter) {
    FrameQueue d{kFrameDepth, 1}, i{kFrameIR, 1}, c{kFrameColour, 1};
    Sync sync(d, i, c);
    ASSERT_EQ(sync.setEventNames("SN-WAKE"), 0);
    EventHandle watcher;
    ASSERT_EQ(createNamedEvent(&watcher, "SingleFrameReady_SN-WAKE"), kEventOk);
    std::thread waiter([&] { EXPECT_TRUE(watcher->wait(milliseconds(2000))); });
    std::this_thread::sleep_for(milliseconds(20));
    sync.SetSingleFrameReady(2);
    waiter.join();
    EXPECT_EQ(sync.takePendingMask(), 2);
}

TEST(SyncEvents, NoEventIsLoggedNotFatal) {
    LogCapture log;
    FrameQueue d{kFrameDepth, 1}, i{kFrameIR, 1}, c{kFrameColour, 1};
    Sync sync(d, i, c);
    sync.SetSingleFrameReady(1);
    EXPECT_TRUE(log.contains("XnxnOSSetEvent failed, status: 131132"));
    EXPECT_FALSE(sync.waitSingleFrame(milliseconds(1)));
    Sync::Request r;
    EXPECT_FALSE(sync.getSyncFrames(r));
}
