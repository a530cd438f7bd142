// One host connection to the camera's video interface: answers the host's requests and, while
// the stream runs, sends a sample every frame period. A producer thread renders the samples ahead
// of their time; at the time this thread only writes them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "device/StoppableThread.h"
#include "host/BusMessage.h"
#include "host/BusSocket.h"
#include "SampleProducer.h"

namespace vcam {

class CameraModel;
class StreamSource;
struct UsbFaults;

// What a connection needs from its device.
class UsbConnectionOwner {
public:
    virtual ~UsbConnectionOwner() = default;
    virtual const host::bus::Description& Describe() const = 0;
    virtual uint8_t ExtensionUnit() const = 0;
    virtual std::chrono::microseconds FramePeriod() const = 0;
    // Held around every call of the stream source: one connection renders at a time.
    virtual std::mutex& SourceMutex() = 0;
    // Called after every sample sent; false when the device is leaving the bus.
    virtual bool OnSampleSent() = 0;
    // Called with the kind of every host request, before it is served.
    virtual void OnRequest(uint8_t kind) = 0;
};

class UsbConnection : public StoppableThread {
public:
    // The largest raw buffer a source may write.
    static constexpr std::size_t kBufferCapacity = 8696254;

    UsbConnection(host::UniqueFd fd, UsbConnectionOwner& owner, CameraModel& model, StreamSource& source,
                  const UsbFaults& faults);
    ~UsbConnection() override;

    // Ends the link (the host sees the end); the thread then finishes.
    void Shutdown();
    bool Finished() const { return finished_.load(); }
    uint32_t SamplesSent() const { return samples_.load(); }

protected:
    void Run() override;

private:
    bool Serve(const host::bus::Head& head, const std::vector<uint8_t>& payload);
    bool Reply(const host::bus::Head& head, int32_t status, const uint8_t* data = nullptr,
               std::size_t size = 0);
    void StartStream();
    void StopStream();
    // Writes the sample due now, once it is ready; false when the link ended.
    bool SendDueSample();
    bool SendSample(const SampleProducer::Sample& sample);
    bool Send(uint8_t kind, uint32_t tag, const uint8_t* parts[], const std::size_t sizes[], int count);

    host::UniqueFd fd_;
    UsbConnectionOwner& owner_;
    CameraModel& model_;
    StreamSource& source_;
    const UsbFaults& faults_;
    std::atomic<bool> finished_{false};
    std::atomic<uint32_t> samples_{0};
    // Connection thread only.
    bool streaming_ = false;
    std::chrono::steady_clock::time_point nextFrame_;
    uint32_t frameNumber_ = 0;  // the last frame taken from the producer
    std::unique_ptr<SampleProducer> producer_;
    std::vector<uint8_t> oversize_;
};

}  // namespace vcam
