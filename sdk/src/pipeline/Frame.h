// The pipeline's frame record. Its pixel buffer is allocated once by its pool and reused.
#pragma once

#include <cstdint>
#include <memory>

#include "morvex_api.h"

class FramePool;

enum InternalFrameType : int32_t {
    kFrameRawColour = -1,
    kFrameRawTof = -2,
    kFrameDepth = 0,
    kFrameIR = 1,
    kFrameColour = 3,
};

enum FrameContent : uint32_t { kContentDepth = 0x1, kContentIR = 0x2, kContentColour = 0x4 };

constexpr int32_t kPixelFormatRaw = 255;
constexpr int32_t kPixelFormatFree = -1;

struct Frame {
    uint32_t frameIndex = 0;
    int32_t frameType = 0;
    int32_t pixelFormat = kPixelFormatFree;
    uint8_t syncFlag = 0;
    uint8_t* pFrameData = nullptr;
    uint32_t dataLen = 0;
    uint32_t capacity = 0;
    float reserved = 0.0f;
    uint32_t depthRange = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t contentFlags = 0;
    uint8_t inUse = 0;

    // Every header field zero, the buffer pointer included (for records that own no buffer).
    void clear();
    // Copies dataLen bytes and the header into dest, which keeps its own buffer and capacity.
    // The caller makes sure dataLen fits dest's capacity.
    void copyTo(Frame& dest) const;
    MxFrame toPublic() const;

private:
    friend class FramePool;
    std::unique_ptr<uint8_t[]> storage_;
    const FramePool* owner_ = nullptr;
};

// Buffer size and initial pixel format of the frames a pool of the given type makes.
struct FrameTypeInfo {
    uint32_t capacity;
    int32_t pixelFormat;
    bool valid;
};
FrameTypeInfo frameTypeInfo(int32_t frameType);
