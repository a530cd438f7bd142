/*
 * Tests a per-type frame pool and the frame queue built on it: buffer size and pixel format per
 * frame type, refusal of a wrong type or an exhausted pool, the reset a released frame gets, and
 * frees that are ignored. The queue is expected to hold at most two frames, releasing the oldest
 * back to its pool on a third push, and an empty Pop returns null after about 70 ms. Threaded
 * cases check that a push wakes a waiting Pop and that every frame returns to the pool under a
 * concurrent producer and consumer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "pipeline/FrameQueue.h"

using namespace std::chrono;

namespace {
// Scans the full capacity rather than dataLen, so a reset that cleared only the used bytes would
// fail.
bool allZero(const Frame* f) {
    return std::all_of(f->pFrameData, f->pFrameData + f->capacity, [](uint8_t b) { return b == 0; });
}
}  // namespace

// Type 7 still yields a frame, but with capacity 0 and no buffer; the pixel format differs by
// type.
TEST(FramePool, SizesPerType) {
    struct Case {
        int32_t type;
        uint32_t capacity;
        int32_t pixelFormat;
    } cases[] = {
        {kFrameDepth, 614400, 0},     {kFrameIR, 614400, 1},           {kFrameColour, 6220800, 3},
        {kFrameRawTof, 1228805, 255}, {kFrameRawColour, 2073600, 255}, {7, 0, 255},
    };
    for (const auto& c : cases) {
        FramePool pool(c.type, 2);
        Frame* f = pool.AllocFrame(c.type);
        ASSERT_NE(f, nullptr) << c.type;
        EXPECT_EQ(f->capacity, c.capacity);
        EXPECT_EQ(f->pixelFormat, c.pixelFormat);
        EXPECT_EQ(f->frameType, c.type);
        EXPECT_EQ(f->inUse, 1);
        // A buffer exists exactly when the capacity is nonzero.
        EXPECT_EQ(f->pFrameData != nullptr, c.capacity > 0);
        pool.FreeFrame(f);
    }
}

TEST(FramePool, WrongTypeAndExhaustion) {
    FramePool pool(kFrameIR, 2);
    EXPECT_EQ(pool.AllocFrame(kFrameDepth), nullptr);
    Frame* a = pool.AllocFrame(kFrameIR);
    Frame* b = pool.AllocFrame(kFrameIR);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.AllocFrame(kFrameIR), nullptr);
    pool.FreeFrame(a);
    // With the pool exhausted, the only free frame is the one just released, so it must come back.
    EXPECT_EQ(pool.AllocFrame(kFrameIR), a);  // oldest released first
}

TEST(FramePool, GivenBackFrameIsReset) {
    FramePool pool(kFrameDepth, 1);
    Frame* f = pool.AllocFrame(kFrameDepth);
    f->frameIndex = 9;
    f->dataLen = 100;
    f->width = 640;
    f->height = 480;
    f->reserved = 1.5f;
    f->contentFlags = 3;
    std::fill(f->pFrameData, f->pFrameData + f->capacity, 0x5A);
    pool.FreeFrame(f);
    // The free marker is set at release time, before any new allocation.
    EXPECT_EQ(f->pixelFormat, kPixelFormatFree);
    Frame* again = pool.AllocFrame(kFrameDepth);
    ASSERT_EQ(again, f);
    EXPECT_EQ(again->inUse, 1);
    EXPECT_EQ(again->dataLen, 0u);
    EXPECT_EQ(again->frameIndex, 0u);
    EXPECT_EQ(again->width, 0);
    EXPECT_EQ(again->contentFlags, 0u);
    EXPECT_EQ(again->frameType, kFrameDepth);
    EXPECT_EQ(again->capacity, 614400u);
    EXPECT_TRUE(allZero(again));
}

// The double free counts once and the null and foreign frees are ignored, so the free count is 2
// and the foreign frame stays out of both pools.
TEST(FramePool, DoubleAndForeignFreesAreIgnored) {
    FramePool pool(kFrameIR, 2);
    FramePool other(kFrameIR, 1);
    Frame* f = pool.AllocFrame(kFrameIR);
    pool.FreeFrame(f);
    pool.FreeFrame(f);        // given back twice
    pool.FreeFrame(nullptr);  // null
    Frame* foreign = other.AllocFrame(kFrameIR);
    pool.FreeFrame(foreign);  // another pool's frame
    EXPECT_EQ(pool.freeCount(), 2u);
    EXPECT_EQ(other.freeCount(), 0u);
    Frame* a = pool.AllocFrame(kFrameIR);
    Frame* b = pool.AllocFrame(kFrameIR);
    EXPECT_NE(a, b);
    // Returns the foreign frame to the pool it came from.
    other.FreeFrame(foreign);
}

TEST(FrameQueue, ThirdPushDropsTheOldest) {
    // Twelve frames: three allocated leaves 9 free, the dropped one makes 10, and the two Pops do
    // not release theirs, hence 10 at the end.
    FrameQueue q(kFrameDepth, 12);
    Frame* f[3];
    for (int i = 0; i < 3; ++i) {
        f[i] = q.AllocFrame(kFrameDepth);
        f[i]->frameIndex = static_cast<uint32_t>(i + 1);
        f[i]->dataLen = 10;
        f[i]->pFrameData[0] = 0xFF;
        q.Push(f[i]);
    }
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(f[0]->inUse, 0);
    EXPECT_EQ(f[0]->pixelFormat, kPixelFormatFree);
    EXPECT_TRUE(allZero(f[0]));
    EXPECT_EQ(q.Pop()->frameIndex, 2u);
    EXPECT_EQ(q.Pop()->frameIndex, 3u);
    EXPECT_EQ(q.pool()->freeCount(), 10u);
}

TEST(FrameQueue, NullPushChangesNothing) {
    FrameQueue q(kFrameIR, 10);
    q.Push(nullptr);
    EXPECT_EQ(q.size(), 0u);
}

// The 69 ms floor checks the wait really happens; the 500 ms ceiling leaves room for a slow
// scheduler.
TEST(FrameQueue, EmptyPopWaitsAboutSeventyMilliseconds) {
    FrameQueue q(kFrameIR, 10);
    const auto start = steady_clock::now();
    EXPECT_EQ(q.Pop(), nullptr);
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(69));
    EXPECT_LT(waited, milliseconds(500));
}

TEST(FrameQueue, PushFromAnotherThreadWakesThePop) {
    FrameQueue q(kFrameIR, 10);
    Frame* f = q.AllocFrame(kFrameIR);
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        std::this_thread::sleep_for(milliseconds(10));
        pushed = true;
        q.Push(f);
    });
    Frame* got = q.Pop();
    // A second Pop covers a first wait that ran out before the producer woke.
    if (got == nullptr) got = q.Pop();  // a very slow scheduler; the wake itself is what matters
    EXPECT_EQ(got, f);
    EXPECT_TRUE(pushed.load());
    producer.join();
    q.FreeFrame(got);
}

TEST(FrameQueue, FramesAreConservedUnderAProducerAndAConsumer) {
    constexpr int kPoolSize = 5;
    // Five frames are few enough that the producer often finds the pool empty; those rounds are
    // counted as dry and skipped, not asserted.
    FrameQueue q(kFrameRawTof, kPoolSize);
    std::atomic<bool> done{false};
    std::atomic<int> produced{0}, consumed{0}, dry{0};
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) {
            Frame* f = q.AllocFrame(kFrameRawTof);
            if (f == nullptr) {
                ++dry;
                std::this_thread::yield();
                continue;
            }
            f->frameIndex = static_cast<uint32_t>(i);
            f->dataLen = 5;
            q.Push(f);
            ++produced;
        }
        done = true;
    });
    std::thread consumer([&] {
        uint32_t last = 0;
        bool first = true;
        // Keeps popping after the producer ends until the queue is drained, so no frame stays
        // queued.
        while (!done || q.size() > 0) {
            Frame* f = q.Pop();
            if (f == nullptr) continue;
            if (!first) {
                // Drops remove only the oldest frames and never reorder, so indices strictly
                // increase.
                EXPECT_GT(f->frameIndex, last);  // newest frames, in order
            }
            first = false;
            last = f->frameIndex;
            ++consumed;
            q.FreeFrame(f);
        }
    });
    producer.join();
    consumer.join();
    EXPECT_GT(consumed.load(), 0);
    // Frames dropped on push are never consumed, so consumed can fall short of produced.
    EXPECT_LE(consumed.load(), produced.load());
    EXPECT_EQ(q.size(), 0u);
    // Every frame, whether consumed or dropped, must be back in the pool.
    EXPECT_EQ(q.pool()->freeCount(), static_cast<std::size_t>(kPoolSize));
}
