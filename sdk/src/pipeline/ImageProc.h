// The frame pipeline of one session: its own thread ("ImageProc") reads raw buffers from the
// session's source and parses them; the embedded decoders, Sync and the reading side turn them
// into the frames the application fetches.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "APIVadAdiRuvuvoz.h"
#include "DeviceStatus.h"
#include "FrameQueue.h"
#include "FrameReader.h"
#include "PipelineConfig.h"
#include "Producer.h"
#include "RawSource.h"
#include "RawStreamParser.h"
#include "RgbDecode.h"
#include "Sync.h"
#include "TofDecode.h"
#include "device/StoppableThread.h"

// What the session hands its pipeline at construction. status must outlive the pipeline;
// source, properties and vad may be null.
struct PipelineSetup {
    int32_t deviceType = 0;
    RawSource* source = nullptr;
    DeviceStatus* status = nullptr;
    PropertyWriter* properties = nullptr;
    std::unique_ptr<APIVadAdiRuvuvoz> vad;
};

class ImageProc : public StoppableThread, public Producer {
public:
    static constexpr uint32_t kReadBufferBytes = 8696254;
    static constexpr int kRawPoolFrames = 5;
    enum Option : int {
        kOptionDepth = 0,
        kOptionIr = 1,
        kOptionColour = 2,
        kOptionStored = 3,
        kOptionSync = 4
    };

    explicit ImageProc(PipelineSetup setup);
    ~ImageProc() override;

    // Session side.
    void setRawSource(RawSource* source) { source_.store(source); }
    // Hands the decoders the session's stream settings and starts RgbDecode, TofDecode and Sync
    // (Sync's events are named after the serial number). The session starts this thread itself.
    int SetMode(const PipelineConfig& config);
    // The session's data-mode change: the ToF decoder's mode (and the colour stream in 100/101).
    int SetDataMode(uint8_t dataMode);
    int setDepthRange(uint32_t range);
    int setOption(int type, int value);
    int getOption(int type) const;
    void setStreaming(bool on) { streaming_.store(on); }
    bool streaming() const { return streaming_.load(); }
    void setEnabled(bool on) { enabled_.store(on); }
    bool enabled() const { return enabled_.load(); }
    void setColourPixelFormat(int32_t format) { rgb_.setColourPixelFormat(format); }
    int32_t colourPixelFormat() const { return rgb_.colourPixelFormat(); }

    // Parses length bytes of the read buffer.
    int ProcessData(uint32_t length);
    uint8_t* readBuffer() { return readBuffer_.get(); }
    uint32_t bufferCounter() const { return parser_.bufferCounter(); }

    // Reading side.
    int ReadNextFrame(uint32_t* mask) { return reader_.ReadNextFrame(mask); }
    int GetFrame(int32_t frameType, Frame* out) { return reader_.GetFrame(frameType, out); }
    int SetSynchronizeEnabled(bool enable) { return reader_.SetSynchronizeEnabled(enable); }
    bool synchronizeEnabled() const { return reader_.synchronizeEnabled(); }
    int getLibraryImage(Frame* out) { return reader_.getLibraryImage(out); }
    // A non-null callback replaces the stored one; starts the callback thread.
    int RegisterCallback(FrameCallback callback);

    FrameReader& reader() { return reader_; }
    TofDecode& tofDecode() { return tof_; }
    RgbDecode& rgbDecode() { return rgb_; }
    Sync& sync() { return sync_; }
    APIVadAdiRuvuvoz* vad() { return vad_.get(); }

    // Producer.
    void SetSingleFrameReady(uint8_t mask) override { sync_.SetSingleFrameReady(mask); }
    int GetRawTofFrame(Frame** frame) override;
    int GetRawRgbFrame(Frame** frame) override;
    void ReleaseRawTofFrame(Frame* frame) override;
    void ReleaseRawRgbFrame(Frame* frame) override;

protected:
    void Run() override;

private:
    class CallbackThread : public StoppableThread {
    public:
        explicit CallbackThread(FrameReader& reader) : StoppableThread("Callback"), reader_(reader) {}
        ~CallbackThread() override { StopAndJoin(); }

    protected:
        void Run() override;

    private:
        FrameReader& reader_;
    };

    const int32_t deviceType_;
    std::unique_ptr<APIVadAdiRuvuvoz> vad_;
    std::atomic<RawSource*> source_;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> enabled_{true};

    std::unique_ptr<uint8_t[]> readBuffer_;
    FrameQueue rawTofQueue_{kFrameRawTof, kRawPoolFrames};
    FrameQueue rawColourQueue_{kFrameRawColour, kRawPoolFrames};
    StreamSwitches switches_;
    RawStreamParser parser_;

    RgbDecode rgb_;
    TofDecode tof_;
    Sync sync_;
    FrameReader reader_;
    CallbackThread callbackThread_;

    std::mutex configMutex_;
    PipelineConfig config_;
};
