#include <benchmark/benchmark.h>

#include "pipeline/FrameQueue.h"

// One producer-consumer cycle on a depth queue: take, fill the header, push, pop, give back.
static void BM_FrameQueueCycle(benchmark::State& state) {
    FrameQueue queue(kFrameDepth, 12);
    uint32_t index = 0;
    for (auto _ : state) {
        Frame* f = queue.AllocFrame(kFrameDepth);
        f->frameIndex = ++index;
        f->width = 640;
        f->height = 480;
        f->dataLen = 640 * 480 * 2;
        queue.Push(f);
        Frame* out = queue.Pop();
        benchmark::DoNotOptimize(out);
        queue.FreeFrame(out);
    }
}
BENCHMARK(BM_FrameQueueCycle);
