// Turns raw colour frames (one JPEG image, or one H.264 access unit) into 24-bit colour frames,
// on its own thread ("RgbDecode"), and pushes them into its colour queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "APIVadAdiRuvuvoz.h"
#include "FrameQueue.h"
#include "H264Decoder.h"
#include "JpegDecoder.h"
#include "PipelineConfig.h"
#include "Producer.h"
#include "device/StoppableThread.h"

class RgbDecode : public StoppableThread {
public:
    static constexpr int kColourPoolFrames = 12;
    static constexpr int kMaxDumps = 10;
    enum DecodeType : int32_t { kNeither = -1, kJpeg = 0, kH264 = 1 };

    RgbDecode(Producer* producer, APIVadAdiRuvuvoz* vad);
    ~RgbDecode() override;

    // The wanted colour stream; hands the colour intrinsics, scaled to it, to the library.
    void SetMode(const StreamMode& mode, const Intrinsics& colourIntrinsics, int16_t orientation);
    StreamMode mode() const;

    void setColourPixelFormat(int32_t format) { colourFormat_.store(format); }
    int32_t colourPixelFormat() const { return colourFormat_.load(); }
    void setRotation(int16_t rotation) { rotation_.store(rotation); }

    // Decodes one colour block (head included, blockBytes in all) into frame. Returns the bytes
    // used, or 0 for an unusable block (frame.dataLen is then 0).
    uint32_t DecodeRGB(const uint8_t* block, uint32_t blockBytes, Frame& frame);
    void postDecode(Frame& frame, int32_t colourFormat);
    // True when a decoded image may be delivered for the wanted stream (a turned image passes).
    bool sizeAccepted(const Frame& frame) const;
    int32_t decodeType() const { return decodeType_.load(); }

    FrameQueue& colourQueue() { return colourQueue_; }

    // Unusable blocks dumped so far (one count for the process).
    static int dumpCount();

protected:
    void Run() override;

private:
    void dump(const uint8_t* block, uint32_t bytes);
    void turn(Frame& frame, int16_t rotation);

    Producer* const producer_;
    APIVadAdiRuvuvoz* const vad_;
    FrameQueue colourQueue_{kFrameColour, kColourPoolFrames};
    Frame* current_ = nullptr;  // decoder thread only

    std::atomic<int32_t> colourFormat_{4};
    std::atomic<int16_t> rotation_{-1};
    mutable std::mutex modeMutex_;
    StreamMode mode_{1280, 720, 30};
    std::atomic<int32_t> decodeType_{kNeither};

    JpegDecoder jpeg_;
    H264Decoder h264_;
    std::unique_ptr<uint8_t[]> turnScratch_;
};
