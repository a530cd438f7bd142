// Video capture from a device on the virtual USB bus: enumeration of the video interfaces,
// open by device path, format choice, start and stop, the current sample with a callback on the
// layer's streaming thread, and extension-unit requests of one 64-byte block.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BusConnection.h"
#include "BusMessage.h"

namespace host {

class VideoCapture {
public:
    // Called on the streaming thread with the length of each new sample.
    using SampleCallback = std::function<void(std::size_t length)>;

    // Generous: a camera busy with its stream may answer late on a loaded host.
    static constexpr auto kDefaultRequestTimeout = std::chrono::milliseconds(2000);

    // busFolder empty: the default bus (usbBusFolder()).
    explicit VideoCapture(std::string busFolder = {});
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // Device paths of the video interfaces on the bus, sorted.
    static std::vector<std::string> Enumerate(const std::string& busFolder = {});

    // Connects and reads the device's description. BusResult.
    int Open(const std::string& devicePath);
    const bus::Description& Description() const { return description_; }
    const std::string& DevicePath() const { return devicePath_; }
    int SetFormat(const bus::MediaFormat& format);
    int Start();
    int Stop();
    // Replaces the callback; returns once a running call of the previous one has finished.
    void SetSampleCallback(SampleCallback callback);
    // Copies the current sample when it fits capacity: kBusOk, or kBusRefused (nothing copied)
    // when it is larger, or kBusClosed when there is no sample. size receives its length.
    int CopyCurrentSample(uint8_t* out, std::size_t capacity, std::size_t* size) const;
    std::size_t CurrentSampleSize() const;
    // Copies the oldest sample not taken yet and marks it taken: kBusOk, kBusRefused (nothing
    // copied, the sample is dropped) when it is larger than capacity, or kBusClosed when every
    // sample has been taken. Up to kUnreadSamples wait; a newer one then replaces the oldest.
    int TakeSample(uint8_t* out, std::size_t capacity, std::size_t* size);
    static constexpr std::size_t kUnreadSamples = 3;

    // Size probe of a get: the number of bytes the unit answers.
    int ExtensionUnitProbe(uint8_t unit, uint32_t selector, uint32_t* size);
    int ExtensionUnitSet(uint8_t unit, uint32_t selector, const uint8_t block[bus::kBlockSize]);
    int ExtensionUnitGet(uint8_t unit, uint32_t selector, uint8_t block[bus::kBlockSize]);

    // Stops the reader; the callback is not called afterwards.
    void Close();
    bool IsConnected() const { return connection_.IsConnected(); }
    // Time-out of the extension-unit requests only; opening and starting the stream keep the
    // default, since a camera may take a moment to set its stream up.
    void SetCommandTimeout(std::chrono::milliseconds timeout) { commandTimeout_.store(timeout); }

private:
    void OnMessage(uint8_t kind, std::vector<uint8_t>& payload);

    const std::string busFolder_;
    std::string devicePath_;
    bus::Description description_;
    std::atomic<std::chrono::milliseconds> commandTimeout_{kDefaultRequestTimeout};
    BusConnection connection_;

    // Samples in arrival order; buffers are swapped with the connection's, never reallocated on the
    // steady path. One more slot than kUnreadSamples so the newest is kept after a take.
    static constexpr std::size_t kSlots = kUnreadSamples + 1;
    mutable std::mutex sampleMutex_;
    std::vector<uint8_t> samples_[kSlots];  // guarded by sampleMutex_, as are the three below
    std::size_t newest_ = 0;                // slot of the current sample
    std::size_t unread_ = 0;                // samples not taken, ending at newest_
    bool hasSample_ = false;

    std::mutex callbackMutex_;  // held while the callback runs
    SampleCallback callback_;
};

}  // namespace host
