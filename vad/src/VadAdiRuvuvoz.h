// The library's interface object. Switches are atomics; parameters sit under one mutex and
// are copied out at the start of each frame; each per-frame chain has its own lock and
// scratch memory, so decoder threads and the reader never share working buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "AutoExposure.h"
#include "DepthColourMapper.h"
#include "DepthPipeline.h"
#include "ImagePipelines.h"
#include "ScratchBuffer.h"
#include "Settings.h"

namespace vad {

// Implements the abstract APIVadAdiRuvuvoz interface and is final, so no subclass can override it
// further. Every API method reports an int status; the bodies of the boolean toggles are the only
// ones given here.
class VadAdiRuvuvoz final : public APIVadAdiRuvuvoz {
public:
    // Construction does no work of its own: every field takes its in-class initializer, so all
    // switches start off and the parameter fields start zeroed or empty.
    VadAdiRuvuvoz() = default;
    ~VadAdiRuvuvoz() override = default;

    int SetRangeFusion(const VadRangeFusion& fusion, const char* serialNumber) override;
    int SetIntrinsics(int32_t sensor, const double* matrix9, int32_t size1, int32_t size2) override;
    int SetExtrinsics(const double* rotation9, const double* translation3) override;
    int SetTofMode(uint16_t value, const uint8_t* params, uint32_t paramBytes, uint32_t extra) override;
    int SetFilterParams(VadFilterParams params) override;
    int SetAlgoType(int32_t algoType) override;
    int SetDepthRange(int32_t value, int32_t maxDepth, int32_t minDepth) override;
    int SetTimeFilterDepth(int32_t depth) override;
    int SetOutOfMaxRange(int32_t value) override;
    int ResetProcessing() override;

    // Each toggle pair needs no lock: the setter stores into its atomic through set() and the
    // getter loads it, both with sequentially consistent ordering, so a toggle can change while
    // another thread is inside a frame.
    int SetIrDistortionCorrection(bool on) override { return set(irDistortion_, on); }
    bool GetIrDistortionCorrection() override { return irDistortion_.load(); }
    int SetColourCorrection(bool on) override { return set(colourCorrection_, on); }
    bool GetColourCorrection() override { return colourCorrection_.load(); }
    int SetColourDistortionCorrection(bool on) override { return set(colourDistortion_, on); }
    bool GetColourDistortionCorrection() override { return colourDistortion_.load(); }
    int SetRealDepthCorrection(bool on) override { return set(realDepth_, on); }
    bool GetRealDepthCorrection() override { return realDepth_.load(); }
    int SetDepthDistortionCorrection(bool on) override { return set(depthDistortion_, on); }
    bool GetDepthDistortionCorrection() override { return depthDistortion_.load(); }
    int SetSmoothingFilter(bool on) override { return set(smoothing_, on); }
    bool GetSmoothingFilter() override { return smoothing_.load(); }
    int SetTimeFilter(bool on) override { return set(timeFilter_, on); }
    bool GetTimeFilter() override { return timeFilter_.load(); }
    int SetSpatialFilter(bool on) override { return set(spatialFilter_, on); }
    bool GetSpatialFilter() override { return spatialFilter_.load(); }

    // The image arguments are non-const, so these calls can rewrite the caller's buffer and its
    // fields in place instead of handing back a new image.
    int ProcessDepth(VadImage* depth) override;
    int ProcessIr(VadImage* ir) override;
    int ProcessColour(VadImage* colour) override;
    int ConvertYuvToColour(VadImage* image, int32_t mode, int32_t decodedFormat,
                           int32_t colourFormat) override;

    int Rotate(VadImage* image, int32_t rotationCode) override;
    // Mirror is the only edit with a separate destination, and its source stays const.
    int Mirror(const VadImage* source, VadImage* destination, int32_t flipCode) override;
    int Resize(VadImage* image, int32_t width, int32_t height, int32_t mode) override;
    int Crop(VadImage* image, int32_t x, int32_t y, int32_t width, int32_t height) override;

    int MapColourToDepth(const VadImage* colour, const VadImage* depth, VadImage* mappedDepth) override;
    int MapDepthToColour(const VadImage* depth, const VadImage* colour, VadImage* mappedColour) override;
    int MapColourToIr(const VadImage* colour, const VadImage* ir, VadImage* mappedIr) override;
    int MapColourToDepthAndIr(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                              VadImage* mappedDepth, VadImage* mappedIr) override;

    int GetLibraryImage(VadImage* image) override;
    int AutoExposure(const VadImage* mappedDepth, const VadImage* colour, int32_t mode, int32_t low,
                     int32_t high, uint8_t* result29) override;
    int IrTo8Bit(int32_t height, int32_t width, uint8_t* destination, const uint16_t* source) override;

    int SetDistortion(int32_t sensor, const double* coefficients, int32_t count) override;
    int MapColourToIrWithDepth(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                               VadImage* mappedIr) override;

private:
    // Shared body of the eight toggle setters. Storing a bool cannot fail, so it always returns 0.
    static int set(std::atomic<bool>& flag, bool on) {
        flag.store(on);
        return 0;
    }
    // These return by value, so the caller holds a copy it can keep using after any lock is
    // released. The mutexes they would need are declared mutable, which lets these const members
    // lock them.
    Parameters parameters() const;
    Switches switches() const;
    MappingSetup mappingSetup() const;

    std::atomic<bool> irDistortion_{false};
    std::atomic<bool> colourCorrection_{false};
    std::atomic<bool> colourDistortion_{false};
    std::atomic<bool> realDepth_{false};
    std::atomic<bool> depthDistortion_{false};
    std::atomic<bool> smoothing_{false};
    std::atomic<bool> timeFilter_{false};
    std::atomic<bool> spatialFilter_{false};

    // Guards the group of fields from parameters_ down to tofParams_.
    mutable std::mutex parameterMutex_;
    Parameters parameters_;
    VadRangeFusion fusion_{};
    // Fixed 64-byte buffer, zero-filled at construction, so it reads as an empty C string until a
    // serial is stored.
    char serialNumber_[64] = {};
    int32_t algoType_ = 0;
    uint16_t tofValue_ = 0;
    uint32_t tofExtra_ = 0;
    std::vector<uint8_t> tofParams_;  // kept for the plane correction; not applied

    // Each pipeline, the mapper and the exposure state sit behind their own mutex, so depth, IR,
    // colour, mapping and exposure calls can run on different threads at once. Only depthMutex_ is
    // mutable, which lets const members reach the depth pipeline.
    mutable std::mutex depthMutex_;
    DepthPipeline depth_;
    std::mutex irMutex_;
    IrPipeline ir_;
    std::mutex colourMutex_;
    ColourPipeline colour_;
    std::mutex mapMutex_;
    DepthColourMapper mapper_;
    std::mutex exposureMutex_;
    vad::AutoExposure exposure_;
    // The scratch pool is declared without a mutex of its own beside it.
    ScratchPool scratch_;
};

}  // namespace vad
