// Helpers of the pipeline tests: a log reader, a hand-written pre-processing library, a raw
// buffer source and block builders.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "pipeline/RawSource.h"
#include "support/TempDir.h"

namespace pipetest {

// Points the SDK log at a temporary folder and reads it back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    std::size_t count(const std::string& needle) const;

private:
    TempDir dir_;
    std::string path_;
};

// Runs in a temporary current directory (files the pipeline writes beside it land there).
class ScopedTempCwd {
public:
    ScopedTempCwd();
    ~ScopedTempCwd();
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string previous_;
};

// A pre-processing library that does the geometric operations for real (nearest neighbour) and
// answers the rest with fixed results, counting every call.
class FakeVad : public APIVadAdiRuvuvoz {
public:
    std::atomic<int> rotateCalls{0}, mirrorCalls{0}, resizeCalls{0}, cropCalls{0}, convertCalls{0};
    std::atomic<int> processDepthCalls{0}, processIrCalls{0}, processColourCalls{0};
    std::atomic<int> mapCalls{0}, irTo8Calls{0}, autoExposureCalls{0}, setDepthRangeCalls{0};
    std::atomic<int> lastDepthRangeValue{-1}, lastDepthRangeMax{0}, lastDepthRangeMin{0};
    std::atomic<int> lastDecodedFormat{-1};
    std::mutex mutex;
    std::array<double, 9> colourIntrinsics{};
    int colourSize1 = 0, colourSize2 = 0;
    std::array<double, 9> depthIntrinsics{};
    int depthSize1 = 0, depthSize2 = 0;
    std::array<uint8_t, 29> autoExposureResult{};
    int mappedDepthValue = 1000;

    int SetRangeFusion(const VadRangeFusion&, const char*) override { return 0; }
    int SetIntrinsics(int32_t sensor, const double* m, int32_t s1, int32_t s2) override;
    int SetExtrinsics(const double*, const double*) override { return 0; }
    int SetTofMode(uint16_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
    int SetFilterParams(VadFilterParams) override { return 0; }
    int SetAlgoType(int32_t) override { return 0; }
    int SetDepthRange(int32_t value, int32_t maxDepth, int32_t minDepth) override;
    int SetTimeFilterDepth(int32_t) override { return 0; }
    int SetOutOfMaxRange(int32_t) override { return 0; }
    int ResetProcessing() override { return 0; }
    int SetIrDistortionCorrection(bool) override { return 0; }
    bool GetIrDistortionCorrection() override { return false; }
    int SetColourCorrection(bool) override { return 0; }
    bool GetColourCorrection() override { return false; }
    int SetColourDistortionCorrection(bool) override { return 0; }
    bool GetColourDistortionCorrection() override { return false; }
    int SetRealDepthCorrection(bool) override { return 0; }
    bool GetRealDepthCorrection() override { return false; }
    int SetDepthDistortionCorrection(bool) override { return 0; }
    bool GetDepthDistortionCorrection() override { return false; }
    int SetSmoothingFilter(bool) override { return 0; }
    bool GetSmoothingFilter() override { return false; }
    int SetTimeFilter(bool) override { return 0; }
    bool GetTimeFilter() override { return false; }
    int SetSpatialFilter(bool) override { return 0; }
    bool GetSpatialFilter() override { return false; }
    int ProcessDepth(VadImage*) override { return ++processDepthCalls, 0; }
    int ProcessIr(VadImage*) override { return ++processIrCalls, 0; }
    int ProcessColour(VadImage*) override { return ++processColourCalls, 0; }
    int ConvertYuvToColour(VadImage* image, int32_t mode, int32_t decodedFormat,
                           int32_t colourFormat) override;
    int Rotate(VadImage* image, int32_t rotationCode) override;
    int Mirror(const VadImage* source, VadImage* destination, int32_t flipCode) override;
    int Resize(VadImage* image, int32_t width, int32_t height, int32_t mode) override;
    int Crop(VadImage* image, int32_t x, int32_t y, int32_t width, int32_t height) override;
    int MapColourToDepth(const VadImage* colour, const VadImage* depth, VadImage* mappedDepth) override;
    int MapDepthToColour(const VadImage* depth, const VadImage* colour, VadImage* mappedColour) override;
    int MapColourToIr(const VadImage* colour, const VadImage* ir, VadImage* mappedIr) override;
    int MapColourToDepthAndIr(const VadImage* colour, const VadImage* depth, const VadImage* ir,
                              VadImage* mappedDepth, VadImage* mappedIr) override;
    int GetLibraryImage(VadImage* image) override;
    int AutoExposure(const VadImage*, const VadImage*, int32_t, int32_t, int32_t, uint8_t* result29) override;
    int IrTo8Bit(int32_t height, int32_t width, uint8_t* destination, const uint16_t* source) override;
    int SetDistortion(int32_t, const double*, int32_t) override { return 0; }
    int MapColourToIrWithDepth(const VadImage* colour, const VadImage*, const VadImage* ir,
                               VadImage* mappedIr) override {
        return MapColourToIr(colour, ir, mappedIr);
    }
};

int bytesPerPixel(int32_t kind);

// Hands out queued raw buffers, one per read; an empty queue waits a little and fails.
class BufferSource : public RawSource {
public:
    void push(std::vector<uint8_t> buffer);
    // Buffers handed out in turn for ever (after the queued ones).
    void loop(std::vector<std::vector<uint8_t>> buffers);
    // A pause before each buffer, as a camera's frame rate would make it.
    void setPace(std::chrono::milliseconds pace) { pace_.store(pace.count()); }
    int ReadData(uint8_t* buf, uint32_t size) override;
    int reads() const { return reads_.load(); }
    bool drained();

private:
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> queue_;
    std::vector<std::vector<uint8_t>> loop_;
    std::size_t next_ = 0;
    std::atomic<int> reads_{0};
    std::atomic<long> pace_{0};
};

// One block: typeId, a 32-bit length word (high byte: range) and the payload.
std::vector<uint8_t> block(uint8_t typeId, const std::vector<uint8_t>& payload, uint8_t highByte = 0);
std::vector<uint8_t> block(uint8_t typeId, uint32_t payloadBytes, uint8_t fill = 0, uint8_t highByte = 0);
// A status block (0x2C with its 16-bit length).
std::vector<uint8_t> statusBlock(const std::vector<uint8_t>& payload);
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace pipetest
