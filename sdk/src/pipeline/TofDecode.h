// Turns raw ToF frames into 16-bit depth frames (millimetres) and 16-bit IR frames, on its own
// thread ("TofDecode"), and pushes them into its depth and IR queues.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "APIVadAdiRuvuvoz.h"
#include "DepthDecodeTables.h"
#include "FrameQueue.h"
#include "PipelineConfig.h"
#include "Producer.h"
#include "TofBlockKinds.h"
#include "WdrFusion.h"
#include "device/StoppableThread.h"

class TofDecode : public StoppableThread {
public:
    // Each pool covers the most frames of its kind held at once: the one being filled, a full
    // output queue and what Sync holds (checked where the pipeline is put together).
    static constexpr int kDepthPoolFrames = 12;
    static constexpr int kIrPoolFrames = 12;
    static constexpr uint8_t kFilledDepth = 0x1;
    static constexpr uint8_t kFilledIr = 0x2;

    TofDecode(Producer* producer, APIVadAdiRuvuvoz* vad);
    ~TofDecode() override;

    // Data mode and the depth sensor's intrinsics for the library (modes 5-9 are 640x360), sized
    // for the turned image an orientation gives; a block kind that is not turned (the 16-bit
    // kinds) has them sent again for its own, unturned image.
    int SetDataMode(uint8_t dataMode, const PipelineConfig& config);
    uint8_t dataMode() const { return static_cast<uint8_t>(dataMode_.load()); }
    int SetFrameMode(int32_t frameType, const StreamMode& mode);

    void setParameter(int group, const MxMeasuringRange& record) { tables_.setParameter(group, record); }
    void setRangeOffset(int group, const RangeOffsetBytes& record) { tables_.setRangeOffset(group, record); }
    std::shared_ptr<const DepthDecodeTables::Table> GetDepthDecodeTab(uint32_t range) const {
        return tables_.table(range);
    }
    uint16_t GetMaxDepth(uint32_t range) const { return tables_.maxDepth(range); }
    uint16_t GetEffectMaxDepth(uint32_t range) const { return tables_.effectiveMaxDepth(range); }
    uint16_t GetEffectMinDepth(uint32_t range) const { return tables_.effectiveMinDepth(range); }

    // Depth limits for the library: a range 0-8, or 256 for the fused range.
    int setDepthRangeOption(int32_t value);
    void setDepthRange(uint32_t range) { depthRange_.store(range); }
    uint32_t depthRange() const { return depthRange_.load(); }
    void setRotation(int16_t rotation) { rotation_.store(rotation); }

    // Multi-range settings: the record's ranges are sorted into near, mid and far and written back.
    // A record with a range above 8 is refused (-1) and changes nothing.
    int SetWDRMode(MxWDROutputMode* record);
    // The fusion set-up in force.
    std::shared_ptr<const WdrFusion> wdrFusion() const;
    void setWDRStyle(int32_t style) { wdrStyle_.store(style); }
    int32_t wdrStyle() const { return wdrStyle_.load(); }

    // Decodes every ToF block of a raw frame into depth and ir; returns the kinds filled.
    uint8_t DecodeRawFrame(const Frame& raw, Frame& depth, Frame& ir);
    // Decodes one block (head included, at most available bytes); returns the bytes used, or 0.
    uint32_t DecodeADI(const uint8_t* block, uint32_t available, Frame& depth, Frame& ir, uint8_t* filled);

    FrameQueue& depthQueue() { return depthQueue_; }
    FrameQueue& irQueue() { return irQueue_; }

protected:
    void Run() override;

private:
    void resetPostProcessing();
    int postProcFrame(Frame* depth, Frame* ir);
    void rotate(Frame& frame, bool logSize);
    // jointIr: the IR frame of a kind whose IR is post-processed with its depth, or null.
    void fuseDepth(Frame& depth, Frame* jointIr);
    // Sends the depth intrinsics for a turned or an unturned image, unless they were the last sent.
    void sendIntrinsics(bool turned);
    void sendIntrinsicsLocked(bool turned);
    void MakeMultiRangeFrame_New(Frame& depth, const WdrFusion& fusion);
    // The depth part (through table) and the IR part of a block's payload; a null output is skipped.
    void decodeParts(const tofkind::Spec& spec, const uint8_t* payload, const DepthTable* table,
                     uint16_t* depthOut, uint16_t* irOut);
    void decodeQvga(const uint8_t* payload, uint16_t* depth, uint16_t* ir);
    const uint8_t* merge2Byte(const uint8_t* payload, uint32_t length);

    Producer* const producer_;
    APIVadAdiRuvuvoz* const vad_;
    FrameQueue depthQueue_{kFrameDepth, kDepthPoolFrames};
    FrameQueue irQueue_{kFrameIR, kIrPoolFrames};
    Frame* depth_ = nullptr;  // current output frames, owned by the decoder thread
    Frame* ir_ = nullptr;

    // The depth intrinsics as the session gave them, and for which image they were last sent.
    std::mutex intrinsicsMutex_;
    Intrinsics intrinsics_{};  // guarded by intrinsicsMutex_
    std::atomic<bool> orientationTurns_{false};  // the orientation swaps width and height
    std::atomic<bool> intrinsicsSentTurned_{false};  // written under intrinsicsMutex_

    DepthDecodeTables tables_;
    std::atomic<int32_t> dataMode_{0};
    std::atomic<uint32_t> depthRange_{0};
    std::atomic<int16_t> rotation_{-1};
    std::atomic<bool> postProcReady_{false};
    bool streamGap_ = false;  // decoder thread only
    int lastRotatedWidth_ = 0;

    // Multi-range settings: a whole set-up, replaced whole (builders take turns on wdrBuild_).
    std::mutex wdrBuild_;
    mutable std::mutex wdrMutex_;
    std::shared_ptr<const WdrFusion> wdr_;
    std::atomic<int32_t> wdrStyle_{0};
    // The first depth frames of data mode 11 leave unfused (decoder thread only).
    static constexpr uint8_t kWarmUpFrames = 5;
    uint8_t warmUp_ = 0;
    // The latest frame of the near, mid and far range.
    FramePool rangeSlotPool_{kFrameDepth, 3};
    Frame* rangeSlots_[3] = {};

    // Scratch for the rearranging kinds, made once.
    std::unique_ptr<uint8_t[]> scratch_;
    std::unique_ptr<uint16_t[]> qvgaDepth_;
    std::unique_ptr<uint8_t[]> qvgaMask_;
};
