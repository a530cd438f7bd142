// A small team of threads that runs one job over the horizontal bands of an image: the caller
// takes bands too and returns when every band is done. Workers spin briefly after a job, so the
// stages of one frame hand over without a wake-up; between frames they sleep. One caller at a
// time: its owner serialises run and rest.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace vad {

class BandWorkers {
public:
    // bands >= 1; at most threads threads (the caller included, and no more than bands or the
    // machine's cores), started on the first job that needs them.
    BandWorkers(int bands, int threads);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    int bands() const { return bands_; }

    // Calls job(band) once for each band in [0, bands()), on several threads; allocation-free.
    // False when a band threw (the other bands still ran).
    template <class F>
    bool run(F&& job) {
        return runJob(&job, [](void* context, int band) {
            (*static_cast<std::remove_reference_t<F>*>(context))(band);
        });
    }

    // Sends the workers to sleep at once instead of after their spin (the last job of a batch).
    void rest();

    // The rows [first, end) of band b when height rows are split into bands() bands.
    void rowsOf(int band, int height, int* first, int* end) const;

private:
    using Call = void (*)(void*, int);
    bool runJob(void* context, Call call);
    void startWorkers();
    void workerLoop();
    // Runs bands of the current job until none is left.
    void takeBands();
    // One band; an exception marks the job failed instead of leaving the thread.
    void runBand(void* context, Call call, int band);

    const int bands_;
    int workers_ = 0;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> resting_{false};
    std::atomic<void*> context_{nullptr};
    std::atomic<Call> call_{nullptr};
    std::atomic<int> next_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> failed_{false};
    bool started_ = false;
};

}  // namespace vad
