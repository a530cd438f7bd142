// A recording fake of the SDK's frame calls and of the view's other services: frames come from a
// script per frame type, every call is recorded in order, sleeps only yield, notices are collected.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ViewServices.h"

// How long a test waits for the threads under test; generous, since sanitizers and a loaded machine slow
// thread start-up by seconds. A passing test never waits this long.
constexpr int kPatienceMs = 20000;

// What getFrame hands out for one frame type: a nonzero status is returned in place of the frame,
// and a dataLen of 0 or more is reported as the frame's length even when it differs from the size
// of data.
struct ScriptedFrame {
    int status = 0;
    std::vector<uint8_t> data;
    int width = 0;
    int height = 0;
    int dataLen = -1;  // -1: the size of data
};

class FakeViewServices : public ViewServices {
public:
    // Frame calls.
    int setColorPixelFormat(int device, int format) override {
        record("color:" + std::to_string(format), device);
        return 0;
    }
    // Records a read, takes the front of the scripted statuses and marks device as the one whose
    // frame sequence is open; with statuses {5, 0} the first read returns 5 and every later read
    // 0, and with none scripted each read returns 0.
    int readNextFrame(int device) override {
        int status;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({"read", device});
            status = readStatuses_.empty() ? 0 : readStatuses_.front();
            // Removing only while more than one remains keeps the list non-empty once set, so the
            // empty check above is true only when nothing was scripted.
            if (readStatuses_.size() > 1) readStatuses_.erase(readStatuses_.begin());
            sequenceDevice_ = device;
        }
        ++reads;
        std::this_thread::yield();
        return status;
    }
    // The hook runs before the lock is taken, so it may call setFrame or overwriteFrame without
    // deadlocking on the non-recursive mutex; the yield then gives other threads a chance to slip
    // in between a read and its gets.
    int getFrame(int device, int frameType, MxFrame* frame) override {
        if (onGetFrame) onGetFrame(frameType);
        std::this_thread::yield();
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({"get:" + std::to_string(frameType), device});
        // Counts gets for a device other than the one last read, which is how a test sees two
        // cameras' sequences mixed.
        if (sequenceDevice_ != device) ++interleaved;
        auto it = frames_.find(frameType);
        // Unscripted frame types answer MX_STATUS_NO_DATA and leave frame untouched.
        if (it == frames_.end()) return MX_STATUS_NO_DATA;
        ScriptedFrame& s = it->second;
        if (s.status != 0) return s.status;
        frame->frameType = frameType;
        // The frame points into the fake's own buffer, so a later overwriteFrame changes the bytes
        // the caller sees; empty data gives a null pointer.
        frame->pFrameData = s.data.empty() ? nullptr : s.data.data();
        frame->dataLen = static_cast<uint32_t>(s.dataLen < 0 ? static_cast<int>(s.data.size()) : s.dataLen);
        frame->width = static_cast<uint16_t>(s.width);
        frame->height = static_cast<uint16_t>(s.height);
        return 0;
    }

    // Other services.
    int sampleStep() const override { return 2; }
    float pointSize() const override { return 1.5f; }
    bool depthParameters(int, MxCameraParameters* out) const override {
        *out = params;
        return true;
    }
    CloudSwitches switches(int) const override { return {}; }
    // Adds the requested time to sleeps but waits only 200 microseconds, so loops that sleep
    // between cycles run fast while a test can still read how long they asked to wait.
    void sleepMs(int ms) const override {
        sleeps += ms;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int cameraParameters(int, int, MxCameraParameters* out) override {
        *out = params;
        return 0;
    }
    int depthToWorld(const MxDepthVector3* d, MxVector3f* w, int n, const MxCameraParameters* p) override {
        return MxConvertDepthToWorld(0, d, w, n, p);
    }
    QString appDir() const override { return QStringLiteral("/app"); }
    void showNotice(const SnapshotNotice& notice) override {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(notice);
    }

    // Script.
    void setFrame(int frameType, ScriptedFrame f) {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_[frameType] = std::move(f);
    }
    template <typename T>
    void setImage(int frameType, int width, int height, T value) {
        ScriptedFrame f;
        f.width = width;
        f.height = height;
        // Holds width times height values of T; setImage<uint16_t>(t, 640, 480, 850) gives 614400
        // bytes, each 16-bit sample 850.
        f.data.resize(static_cast<size_t>(width) * height * sizeof(T));
        auto* p = reinterpret_cast<T*>(f.data.data());
        for (int i = 0; i < width * height; ++i)
            p[i] = value;
        setFrame(frameType, std::move(f));
    }
    void overwriteFrame(int frameType, uint8_t byte) {
        std::lock_guard<std::mutex> lock(mutex_);
        // An unscripted type gets a default entry here, with status 0 and no data, which getFrame
        // then returns as a successful empty frame.
        for (auto& b : frames_[frameType].data)
            b = byte;
    }
    // Statuses of the next reads; the last one repeats.
    void setReadStatuses(std::vector<int> statuses) {
        std::lock_guard<std::mutex> lock(mutex_);
        readStatuses_ = std::move(statuses);
    }
    struct Call {
        std::string what;
        int device;
    };
    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<SnapshotNotice> notices() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_;
    }

    // Handed out by both depthParameters and cameraParameters, whatever the device or frame type.
    MxCameraParameters params{500, 500, 2, 2, {}};
    std::function<void(int)> onGetFrame;
    std::atomic<int> reads{0};
    std::atomic<int> interleaved{0};
    mutable std::atomic<int> sleeps{0};

private:
    void record(const std::string& what, int device) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({what, device});
    }

    // Mutable so the const snapshots calls() and notices() can lock it; it guards every container
    // below and sequenceDevice_.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<int, ScriptedFrame> frames_;
    std::vector<int> readStatuses_;
    int sequenceDevice_ = -1;
    std::vector<SnapshotNotice> notices_;
};
