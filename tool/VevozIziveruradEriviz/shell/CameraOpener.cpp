/*
 * Opens cameras on the member thread. Each open runs outside the lock, while the stop request, the
 * opened count, the failed index and the finished flag are touched only under mutex_. The finished
 * flag is announced through the condition variable that waitFinished() waits on.
 */
#include "CameraOpener.h"

#include <chrono>
#include <utility>

CameraOpener::CameraOpener(int count, Open open) : open_(std::move(open)) {
    thread_ = std::thread([this, count] { run(count); });
}

CameraOpener::~CameraOpener() {
    stop();
    thread_.join();
}

void CameraOpener::run(int count) {
    for (int cam = 0; cam < count; ++cam) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked before each camera, so stop() takes effect at the next index rather than
            // cutting short the open in progress.
            if (stop_) break;
        }
        // Called without the lock so stop(), opened() and failedCamera() stay answerable while the
        // SDK waits on this camera.
        const int status = open_(cam);
        std::lock_guard<std::mutex> lock(mutex_);
        if (status != 0) {
            failedCamera_ = cam;
            break;
        }
        opened_ = cam + 1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    finishedChanged_.notify_all();
}

bool CameraOpener::waitFinished(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finishedChanged_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished_; });
}

void CameraOpener::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
}

int CameraOpener::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

int CameraOpener::failedCamera() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedCamera_;
}
