// The camera's device status record as the stream reports it. The session owns it; the parser
// thread builds each record aside and publishes it whole; readers take snapshots.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class DeviceStatus {
public:
    static constexpr std::size_t kRecordSize = 34;
    using Record = std::array<uint8_t, kRecordSize>;

    DeviceStatus() { reset(); }

    // Session start: record zero but bytes 32 and 33 (0xFF), DeviceSync on, first buffer pending.
    void reset();
    // Session close: DeviceSync off.
    void close() { deviceSync_.store(false); }
    // The stream stopped: what the camera last said no longer stands; the next stream's first
    // status block is the first one again.
    void streamStopped() { seen_.store(false); }

    Record snapshot() const;
    bool deviceSync() const { return deviceSync_.load(); }
    // A status block arrived since the session started: until then the record holds nothing the
    // camera said, and nothing can be confirmed against it.
    bool seen() const { return seen_.load(); }
    bool firstBufferPending() const { return firstBufferPending_.load(); }

    // An accepted status block: the first one switches DeviceSync on (once per session); the
    // record becomes the payload's first bytes; for VEXA_K byte 27 takes the last payload byte.
    void publish(const uint8_t* payload, std::size_t length, bool lastByteTo27);
    // The first buffer that parses cleanly while still pending: DeviceSync off. True when it did.
    bool settleFirstBuffer();

private:
    mutable std::mutex mutex_;
    Record record_{};
    std::atomic<bool> deviceSync_{true};
    std::atomic<bool> firstBufferPending_{true};
    std::atomic<bool> seen_{false};
};
