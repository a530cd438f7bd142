// Opens and starts the counted cameras one after the other on a thread of its own, so that the
// thread waiting for it can still answer a signal: a camera that does not answer holds only the
// opener's thread, for as long as the SDK waits for it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CameraOpener {
public:
    // Opens and starts camera i, giving the SDK's status.
    using Open = std::function<int(int cam)>;

    // Starts opening cameras 0 to count - 1, in order, stopping at the first failure.
    CameraOpener(int count, Open open);
    // Stops after the open in progress and waits for it.
    ~CameraOpener();
    CameraOpener(const CameraOpener&) = delete;
    CameraOpener& operator=(const CameraOpener&) = delete;

    // Waits up to ms for the opener to finish; true when it has.
    bool waitFinished(int ms);
    // No further camera is opened; the open in progress goes on.
    void stop();
    // The cameras opened so far: 0 to opened() - 1.
    int opened() const;
    // The camera that failed to open; -1: none.
    int failedCamera() const;

private:
    void run(int count);

    const Open open_;
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool stop_ = false;
    bool finished_ = false;
    int opened_ = 0;
    int failedCamera_ = -1;
    std::thread thread_;  // last: starts once the state above exists
};
