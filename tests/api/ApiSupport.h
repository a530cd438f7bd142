// Virtual cameras on a temporary bus for tests of the exported families, with a switch for the
// device status block the camera sends, and the SDK log of the test.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "morvex_api.h"
#include "stream/SceneStreamSource.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

// The scene stream with the camera's status block as the model builds it (Echo), frozen at the
// values it carried when frozen (the camera never confirms a change), or left out (None). The whole
// stream can be held, as a camera that stops sending: the buffers rendered before still go out, then
// nothing until it is let go.
class StatusSwitchStream : public vcam::StreamSource {
public:
    enum class Status { Echo, Frozen, None };

    void hold(bool held) {
        {
            std::lock_guard<std::mutex> lock(holdMutex_);
            held_ = held;
        }
        released_.notify_all();
    }

    void set(Status status) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        frozen_.clear();
        freezePending_ = status == Status::Frozen;
        firstSettled_ = 0;
        settled_ = false;
    }

    // True once a buffer was sent in the chosen behaviour (the frozen echo is taken). Buffers are
    // rendered ahead of their sending, so this waits for the first one rendered after the switch.
    bool settled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !freezePending_ && settled_;
    }

    void handedOver(uint32_t frameNumber) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!freezePending_ && firstSettled_ != 0 && frameNumber >= firstSettled_) settled_ = true;
    }

    std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                           const vcam::StreamSettings& settings) override {
        {
            std::unique_lock<std::mutex> lock(holdMutex_);
            released_.wait(lock, [this] { return !held_; });
        }
        vcam::StreamSettings s = settings;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (status_ == Status::None) s.statusPayload.clear();
            if (status_ == Status::Frozen) {
                if (freezePending_) {
                    frozen_ = settings.statusPayload;
                    freezePending_ = false;
                }
                s.statusPayload = frozen_;
            }
            if (firstSettled_ == 0) firstSettled_ = frameNumber;
        }
        return scene_.nextBuffer(out, capacity, frameNumber, s);
    }

    const vcam::SceneStreamSource& scene() const { return scene_; }

private:
    vcam::SceneStreamSource scene_;
    std::mutex mutex_;
    Status status_ = Status::Echo;
    bool freezePending_ = false;
    uint32_t firstSettled_ = 0;  // the first frame rendered in the chosen behaviour
    bool settled_ = false;
    std::vector<uint8_t> frozen_;
    std::mutex holdMutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// One virtual camera streaming the scene at 60 frames per second.
struct TestCamera {
    TestCamera(const std::string& bus, int32_t deviceType, const std::string& serial)
        : camera(bus, deviceType, serial, 60.0, &stream) {}
    StatusSwitchStream stream;  // constructed before the camera that reads it
    vcam::VirtualUsbCamera camera;
};

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera_ = std::make_unique<TestCamera>(bus_.path(), VEXA_N, "SN-API-0001");
        ASSERT_EQ(camera_->camera.attachResult, 0);
        ASSERT_EQ(Mx2_Initialize(), 0);
    }
    void TearDown() override {
        camera_->stream.hold(false);  // the camera's producer must be free to end
        EXPECT_EQ(Mx2_Shutdown(), 0);
        camera_.reset();
    }

    uint32_t countDevices(uint32_t wanted = 1) {
        uint32_t count = 0;
        eventually([&] {
            Mx2_GetDeviceCount(&count);
            return count >= wanted;
        });
        return count;
    }

    // The handle of the first listed camera (null on failure).
    MxDeviceHandle openFirst() {
        if (countDevices() == 0) return nullptr;
        MxDeviceInfo info{};
        if (Mx2_GetDeviceInfo(&info, 0) != 0) return nullptr;
        MxDeviceHandle handle = nullptr;
        return Mx2_OpenDevice(info.uri, &handle) == 0 ? handle : nullptr;
    }

    // Starts the stream and reads until a frame set came, so that the camera's status is known.
    static bool startAndSettle(MxDeviceHandle handle) {
        if (Mx2_StartStream(handle, 0) != 0) return false;
        return readSome(handle, MX_FRAME_READY_DEPTH) != 0;
    }

    // Reads until a frame with a bit of wanted came; returns every bit seen.
    static uint32_t readSome(MxDeviceHandle handle, uint32_t wanted, int tries = 200) {
        uint32_t seen = 0;
        for (int i = 0; i < tries && (seen & wanted) == 0; ++i) {
            uint32_t mask = 0;
            if (Mx2_ReadNextFrame(handle, 0, &mask) == 0) seen |= mask;
        }
        return seen;
    }

    std::string logPath() const { return bus_.root() + "/data/Morvex/Log/MorvexSDK.txt"; }
    // The SDK log written so far.
    std::string logText() const {
        std::ifstream in(logPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Marks the log's current end; logSince() gives what was written after it.
    void markLog() { logMark_ = logText().size(); }
    std::string logSince() const {
        const std::string all = logText();
        return all.size() > logMark_ ? all.substr(logMark_) : std::string();
    }

    TempBus bus_;
    std::unique_ptr<TestCamera> camera_;
    std::size_t logMark_ = 0;
};
