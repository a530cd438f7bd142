// The video transport of USB cameras: the raw sensor stream arrives as the samples of a video
// capture, and commands travel as requests of one 64-byte block to the camera's extension unit.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "IO.h"
#include "host/NamedEvent.h"
#include "host/VideoCapture.h"

// Signals the arrival of a sample to the frame thread; the streaming thread calls it.
class CustomSampleGrabberCallback {
public:
    void BufferCB(std::size_t length);
    // Waits for a sample since the last wait; the signal is consumed.
    bool WaitSample(std::chrono::milliseconds timeout);
    std::size_t LastLength() const { return lastLength_.load(); }

private:
    std::shared_ptr<host::NamedEvent> event_ = host::NamedEvent::open("");
    std::atomic<std::size_t> lastLength_{0};
};

class DXCtl : public IO {
public:
    static constexpr auto kReadWait = std::chrono::milliseconds(70);

    // busFolder empty: the default bus.
    explicit DXCtl(std::string busFolder = {});
    ~DXCtl() override;

    int OpenDevice(const IOOpenArgument& argument) override;
    int CloseDevice() override;
    int StartStream() override;
    int StopStream() override;
    int SetCmd(int32_t cmdId, uint8_t* payload, int32_t length, int32_t length2, int32_t direction) override;
    int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) override;
    int SetConnectStatus(uint8_t status) override;

    // Bound of every extension-unit command; opening and starting the stream keep the default.
    void SetCommandTimeout(std::chrono::milliseconds timeout);
    bool IsOpen() const { return open_.load() == 1; }
    // The video link to the camera: Down once the camera's end of it closed.
    LinkState StreamLink() const override;

private:
    int Exchange(int32_t cmdId, uint8_t* payload, int32_t length, int32_t direction);

    const std::string busFolder_;
    std::mutex cmdMutex_;    // one command exchange at a time
    std::mutex graphMutex_;  // open, close, start and stop; guards capture_ being replaced
    std::mutex readMutex_;   // a read against the release of what it uses
    // Held only while capture_ is replaced: the link check never waits for the camera's I/O.
    mutable std::mutex linkMutex_;
    std::atomic<uint8_t> open_{0};
    VideoOpenRecord record_{};
    std::unique_ptr<host::VideoCapture> capture_;
    std::unique_ptr<CustomSampleGrabberCallback> callback_;
    std::atomic<bool> streaming_{false};
    std::atomic<int32_t> frameWidth_{0};
    std::atomic<int32_t> frameHeight_{0};
    std::atomic<bool> lostReported_{false};
    std::atomic<bool> closing_{false};  // from CloseDevice until the next open
    std::chrono::milliseconds commandTimeout_ = host::VideoCapture::kDefaultRequestTimeout;
};
