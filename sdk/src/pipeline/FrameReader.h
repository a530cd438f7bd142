// The caller's side of the pipeline: gathers the newest decoded frames (one by one, or as a
// matched set from Sync) into the session's current records, makes the mapped frames through
// the pre-processing library, and hands records out once per read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "APIVadAdiRuvuvoz.h"
#include "FrameQueue.h"
#include "RawSource.h"
#include "Sync.h"

using FrameCallback = void (*)(MxCallbackFrameSet* frames);

class FrameReader {
public:
    // Results of GetFrame (the session maps them onto public codes).
    static constexpr int kNotFresh = -4;
    static constexpr int kInvalidType = -5;
    static constexpr int32_t kOff = -255;  // mirror and rotation switched off

    struct Sources {
        Sync* sync = nullptr;
        FrameQueue* depthQueue = nullptr;
        FrameQueue* irQueue = nullptr;
        FrameQueue* colourQueue = nullptr;
        APIVadAdiRuvuvoz* vad = nullptr;
        PropertyWriter* properties = nullptr;
        const std::atomic<bool>* streaming = nullptr;
        const std::atomic<bool>* enabled = nullptr;
    };

    FrameReader(const Sources& sources, int32_t deviceType);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // 0 with the ready bits ORed into *mask, -1 when nothing came (or a callback is registered),
    // -2 when frame delivery is switched off.
    int ReadNextFrame(uint32_t* mask);
    // Copies the header of a fresh frame type into out (once per read): 0, kNotFresh or kInvalidType.
    int GetFrame(int32_t frameType, Frame* out);
    // The library's own 16-bit image: its result, or -1 without the library.
    int getLibraryImage(Frame* out);

    int SetSynchronizeEnabled(bool enable);
    bool synchronizeEnabled() const { return syncOn_.load(); }

    void setMapperDepthToColour(bool on) { mapDepthToColour_.store(on); }
    void setMapperColourToDepth(bool on) { mapColourToDepth_.store(on); }
    void setMapperColourToIr(bool on) { mapColourToIr_.store(on); }
    bool mapperDepthToColour() const { return mapDepthToColour_.load(); }
    bool mapperColourToDepth() const { return mapColourToDepth_.load(); }
    bool mapperColourToIr() const { return mapColourToIr_.load(); }
    void setIrPixelFormat(int32_t format) { irPixelFormat_.store(format); }
    int32_t irPixelFormat() const { return irPixelFormat_.load(); }
    void setMirror(int32_t value) { mirror_.store(value); }
    void setRotation(int32_t value) { rotation_.store(value); }
    void setRgbAec(bool on) { rgbAec_.store(on); }
    void setTofAec(bool on) { tofAec_.store(on); }
    void setDataMode(int32_t mode) { dataMode_.store(mode); }

    void setCallback(FrameCallback callback) { callback_.store(callback); }
    bool hasCallback() const { return callback_.load() != nullptr; }
    // One pass of the callback thread: false when it should idle (no callback, or not streaming).
    bool callbackPass();

private:
    struct Record {
        Frame frame;
        std::unique_ptr<uint8_t[]> buffer;
        void make(uint32_t capacity);
    };

    int prepareNoSync(FrameCallback callback);
    int prepareSync(FrameCallback callback);
    bool takeSingle(FrameQueue* queue, uint32_t bytesPerPixel, Record& into, MxFrame* setFrame,
                    uint8_t* valid, FrameCallback callback);
    void ProcMapFrame(bool gotIr, bool* madeDepth, bool* madeIr, bool* madeColour);
    void autoExposure();
    void irTo8Bit(Frame& ir);
    void applyGeometry(Frame& frame, bool rotateToo);
    int32_t kindOf(const Frame& frame) const;

    const Sources src_;
    const int32_t deviceType_;

    std::recursive_mutex mutex_;  // the records, fresh flags and callback set
    Record colour_, depth_, ir_, mappedColour_, mappedDepth_, mappedIr_, library_;
    std::unique_ptr<uint8_t[]> mapColourOut_, mapDepthOut_, mapIrOut_, scaledColour_, ir8_;
    bool freshDepth_ = false, freshIr_ = false, freshColour_ = false, freshWdr_ = false;
    bool freshMappedColour_ = false, freshMappedDepth_ = false, freshMappedIr_ = false;
    MxCallbackFrameSet set_{};

    std::atomic<bool> syncOn_{true};
    std::atomic<bool> mapDepthToColour_{false};
    std::atomic<bool> mapColourToDepth_{false};
    std::atomic<bool> mapColourToIr_{false};
    std::atomic<int32_t> irPixelFormat_{1};
    std::atomic<int32_t> mirror_{kOff};
    std::atomic<int32_t> rotation_{kOff};
    std::atomic<bool> rgbAec_;
    std::atomic<bool> tofAec_{false};
    std::atomic<int32_t> dataMode_{0};
    std::atomic<FrameCallback> callback_{nullptr};
    std::atomic<bool> idleLogged_{false};
};

// Copies every header field (buffer pointer and capacity included).
void copyFrameHeader(const Frame& from, Frame& to);
