// Cuts a raw buffer into typed blocks and files them: the ToF blocks of one buffer into one raw
// ToF frame, the colour block into one raw colour frame, the status block into the session's
// status record. Runs on the ImageProc thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "DeviceStatus.h"
#include "FrameQueue.h"

// Per-stream switches, written by the caller's thread and read by the parser.
struct StreamSwitches {
    std::atomic<uint8_t> depth{1};
    std::atomic<uint8_t> ir{1};
    std::atomic<uint8_t> colour{1};
    std::atomic<uint8_t> option{1};  // stored and reported only
    std::atomic<uint8_t> sync{1};
};

class RawStreamParser {
public:
    RawStreamParser(FrameQueue& rawTof, FrameQueue& rawColour, const StreamSwitches& switches,
                    DeviceStatus* status, int32_t deviceType);
    ~RawStreamParser();

    RawStreamParser(const RawStreamParser&) = delete;
    RawStreamParser& operator=(const RawStreamParser&) = delete;

    // Parses one buffer and pushes the raw frames it filled. Returns 0, or -1 when the buffer was
    // malformed (the blocks before the fault are still delivered).
    int Parse(const uint8_t* buffer, uint32_t length);

    uint32_t bufferCounter() const { return bufferCounter_.load(); }
    void setDeviceType(int32_t deviceType) { deviceType_.store(deviceType); }

private:
    bool takeTof(const uint8_t* block, uint32_t payloadLength, uint8_t storedType, uint8_t content);
    bool takeRowHalves(const uint8_t* block, uint32_t payloadLength, uint8_t storedType, uint32_t rows);
    void takeColour(const uint8_t* block, uint32_t payloadLength);
    bool takeStatus(const uint8_t* payload, uint32_t length);
    uint8_t* tofWriteTarget(uint8_t typeId, uint32_t blockBytes);

    FrameQueue& rawTofQueue_;
    FrameQueue& rawColourQueue_;
    const StreamSwitches& switches_;
    DeviceStatus* status_;
    std::atomic<int32_t> deviceType_;
    std::atomic<uint32_t> bufferCounter_{0};

    Frame* rawTof_ = nullptr;
    Frame* rawColour_ = nullptr;
    uint32_t written_ = 0;  // bytes filed into rawTof_ for this buffer
    uint8_t contentFlags_ = 0;
    uint8_t syncByte_ = 0;
};
