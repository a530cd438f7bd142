// HID interfaces of devices on the virtual USB bus: enumeration with their capabilities, open by
// device path, one 64-byte output report at a time, and input reports read one at a time from a
// queue in arrival order, as a HID driver keeps them.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "BusConnection.h"
#include "BusMessage.h"

namespace host {

class Hid {
public:
    static constexpr std::size_t kReportSize = bus::kBlockSize;
    using Report = std::array<uint8_t, kReportSize>;
    // Input reports kept for the reader; the oldest goes when a new one finds the queue full.
    static constexpr std::size_t kQueueCapacity = 64;
    static constexpr auto kDefaultRequestTimeout = std::chrono::milliseconds(2000);

    struct Interface {
        std::string path;
        uint16_t vid = 0;
        uint16_t pid = 0;
        uint16_t usagePage = 0;
        uint16_t usage = 0;
        uint16_t inputReportLength = 0;
    };

    // busFolder empty: the default bus (usbBusFolder()).
    explicit Hid(std::string busFolder = {});
    ~Hid();
    Hid(const Hid&) = delete;
    Hid& operator=(const Hid&) = delete;

    // The HID interfaces on the bus, sorted by path. Each is asked for its description; one that
    // does not answer is listed with its ids from the path and no capabilities.
    static std::vector<Interface> Enumerate(
        const std::string& busFolder = {},
        std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    // Connects and reads the description. BusResult; kBusRefused when the path is not a HID
    // interface.
    int Open(const std::string& devicePath);
    const bus::Description& Description() const { return description_; }
    const std::string& DevicePath() const { return devicePath_; }

    // Sends one output report; the device acknowledges it within timeout. BusResult. On kBusOk,
    // takenAfter (optional) receives the number of the device's last message before it took the
    // report: an input report numbered up to it was sent before, so it does not answer it.
    int Write(const Report& report, std::chrono::milliseconds timeout, uint64_t* takenAfter = nullptr);
    // Takes the oldest queued input report, waiting up to timeout for one: kBusOk, kBusTimeout,
    // or kBusClosed when the queue is empty and the device is gone. number (optional) receives its
    // number: the device's messages are counted from 1 since the open.
    int Read(Report* report, std::chrono::steady_clock::duration timeout, uint64_t* number = nullptr);
    // Drops the queued input reports; returns how many.
    std::size_t Flush();
    std::size_t Queued() const;

    void Close();
    bool IsConnected() const { return connection_.IsConnected(); }

private:
    void OnMessage(uint8_t kind, const std::vector<uint8_t>& payload);

    const std::string busFolder_;
    std::string devicePath_;
    bus::Description description_;
    BusConnection connection_;

    mutable std::mutex queueMutex_;
    std::condition_variable queued_;
    struct NumberedReport {
        uint64_t number;
        Report report;
    };
    std::deque<NumberedReport> queue_;  // guarded by queueMutex_
    uint64_t messages_ = 0;     // device messages since the open; guarded by queueMutex_
};

}  // namespace host
