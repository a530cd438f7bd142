/*
 * Runs each job's bands on worker threads and on the calling thread, which all claim band numbers
 * from a shared counter. A generation counter, bumped under the mutex, announces each new job.
 * Idle workers spin for a short time before they sleep on the condition variable. The caller polls
 * the count of finished bands, so a job returns only after its last band is done.
 */
#include "BandWorkers.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VAD_PAUSE() _mm_pause()
#else
#define VAD_PAUSE() std::this_thread::yield()
#endif

namespace vad {

namespace {
// How long an idle worker keeps looking for the next job before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(200);
}  // namespace

BandWorkers::BandWorkers(int bands, int threads) : bands_(std::max(1, bands)) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Counts workers without the caller: 8 bands, 4 cores and 16 threads give min 4, so 3 workers;
    // a single band or thread gives none.
    workers_ = std::max(1, std::min({bands_, cores, threads})) - 1;
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a worker between its predicate check and its wait cannot
        // miss the stop and sleep forever.
        stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

// Splits rows by rounding down in 64 bits: 10 rows in 3 bands give [0,3), [3,6) and [6,10).
void BandWorkers::rowsOf(int band, int height, int* first, int* end) const {
    *first = static_cast<int>(static_cast<int64_t>(height) * band / bands_);
    *end = static_cast<int>(static_cast<int64_t>(height) * (band + 1) / bands_);
}

void BandWorkers::startWorkers() {
    started_ = true;
    threads_.reserve(static_cast<std::size_t>(workers_));
    // If a thread cannot be created, threads_ keeps those already made; with none, runJob runs
    // every band on the caller.
    try {
        for (int i = 0; i < workers_; ++i)
            threads_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the bands are shared among those there are.
    }
}

bool BandWorkers::runJob(void* context, Call call) {
    if (!started_ && workers_ > 0) startWorkers();
    failed_.store(false);
    if (threads_.empty()) {
        for (int b = 0; b < bands_; ++b)
            runBand(context, call, b);
        return !failed_.load();
    }
    // The job's fields are written before the generation changes, so a worker that sees the new
    // generation takes this job's context and call; clearing resting_ lets workers spin again
    // after this job.
    resting_.store(false);
    context_.store(context);
    call_.store(call);
    done_.store(0);
    next_.store(0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Bumped under the mutex so that a worker checking its wait predicate cannot miss it
        // between the check and the sleep.
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    takeBands();
    // A worker held up by the system still holds its band: spin a little, then give way.
    for (int polls = 0; done_.load(std::memory_order_acquire) < bands_; ++polls) {
        if (polls < 4096) {
            VAD_PAUSE();
        } else {
            std::this_thread::yield();
        }
    }
    return !failed_.load();
}

void BandWorkers::runBand(void* context, Call call, int band) {
    try {
        call(context, band);
    } catch (...) {
        failed_.store(true);
    }
}

void BandWorkers::rest() {
    resting_.store(true);
}

void BandWorkers::takeBands() {
    for (int b = next_.fetch_add(1); b < bands_; b = next_.fetch_add(1)) {
        runBand(context_.load(), call_.load(), b);
        done_.fetch_add(1, std::memory_order_release);
    }
}

void BandWorkers::workerLoop() {
    uint64_t seen = generation_.load();
    while (true) {
        const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        int polls = 0;
        while (generation_.load() == seen && !stop_.load()) {
            VAD_PAUSE();
            // A worker sleeps at once after rest(), or after 200 microseconds of spinning, with
            // the clock read only every 64 polls.
            if (resting_.load() || (++polls % 64 == 0 && std::chrono::steady_clock::now() > spinUntil)) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_.load() != seen || stop_.load(); });
            }
        }
        if (stop_.load()) return;
        seen = generation_.load();
        takeBands();
    }
}

}  // namespace vad
