// One stream session of an open device: binds the command protocol of the device type to the
// frame pipeline and keeps the session's view of the camera.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Config.h"
#include "DeviceStatus.h"
#include "ImageProc.h"
#include "device/types.h"
#include "protocol/BaseProtocol.h"

// A list of one-byte values the session accepts (data modes or depth ranges). Absent: every value.
class ValidList {
public:
    static constexpr std::size_t kCapacity = 32;
    bool present() const { return count_ >= 0; }
    bool contains(int value) const;
    void clear() { count_ = -1; }
    void assign(const uint8_t* values, std::size_t n);
    // Comma-separated text; empty text leaves the list absent. Returns the entries parsed.
    std::vector<int> parse(const std::string& text);
    std::size_t size() const { return count_ < 0 ? 0 : static_cast<std::size_t>(count_) + 1; }
    uint8_t at(std::size_t i) const { return values_[i]; }

private:
    std::array<uint8_t, kCapacity> values_{};
    int count_ = -1;  // index of the last entry; -1: no list
};

// Depth-to-world factors: (x, y) per depth pixel, row by row.
struct DepthToWorldTable {
    int width = 0;
    int height = 0;
    std::vector<double> factors;
};

struct StreamSize {
    int32_t width;
    int32_t height;
    int32_t fps;
};

// What readDeviceIdentity reads from the camera.
struct DeviceIdentity {
    char firmwareVersion[128] = {};
    char serialNumber[64] = {};
    Matrix3x3 depthIntrinsic{};
    Matrix3x3 colourIntrinsic{};
    DistortionCoefficients depthDistortion{};
    DistortionCoefficients colourDistortion{};
    Matrix3x3 rotation{};
    TransferVector transfer{};
    Matrix3x3 e{};
    Matrix3x3 f{};
};

class BaseSession {
public:
    static constexpr int kRefused = 1;  // a value refused by a session rule
    static constexpr uint32_t kPlaneCorrectionWords = 307200;

    explicit BaseSession(const SessionInfo& info);
    // For tests: a session over the given protocol (null: none) and pre-processing object.
    BaseSession(const SessionInfo& info, std::unique_ptr<BaseProtocol> protocol,
                std::unique_ptr<APIVadAdiRuvuvoz> vad);
    virtual ~BaseSession();

    BaseSession(const BaseSession&) = delete;
    BaseSession& operator=(const BaseSession&) = delete;

    // Lifecycle.
    virtual int ResetByIniFile(int32_t deviceType, int32_t sessionIndex);
    virtual int OpenDevice();
    virtual int CloseDevice();
    virtual int StartStream();
    virtual int StopStream();
    virtual int InitDevice();
    virtual int readDeviceIdentity();
    // Stops the stream and the pipeline threads and closes the protocol (device close, shut-down).
    void Close();

    // Frames.
    virtual int ReadNextFrame(uint32_t* mask);
    virtual int GetFrame(int32_t frameType, Frame* out);
    virtual int SetColorPixelFormat(int32_t format);
    virtual int GetColorPixelFormat(int32_t* format);
    virtual int SetIRPixelFormat(int32_t format);
    virtual int SetFrameMode(int32_t dataMode);
    virtual int GetFrameMode(int32_t frameType, MxFrameMode* out);
    virtual int RegisterNotify(FrameCallback callback);

    // Settings confirmed against the camera's status record.
    virtual int SetDataMode(uint8_t mode);
    virtual int GetDataMode(uint8_t* mode);
    virtual int SetDepthRange(int32_t range);
    virtual int GetDepthRange(int32_t* range);
    virtual int SetWDRMode(MxWDROutputMode* record);
    virtual int GetWDRMode(MxWDROutputMode* record);
    virtual int SetMeasuringRange(const MxMeasuringRange* record);
    // The session's own table (group in the first byte), with the camera's range offsets.
    virtual int GetMeasuringRange(MxMeasuringRange* record);
    virtual int SetThreshold(uint16_t threshold);

    // Identity and properties.
    virtual int GetSN(uint8_t* buffer, int32_t size);
    virtual int GetFWVer(uint8_t* buffer, int32_t size);
    virtual int GetProperty(uint32_t id, void* record, int32_t* size);
    virtual int SetConnectStatus(int32_t value);
    virtual int32_t getDeviceType() const { return info_.deviceType; }

    bool isInValidRange(int value) const;
    bool isInValidDataMode(int value) const;

    // Null until valid depth intrinsics were read.
    std::shared_ptr<const DepthToWorldTable> getDepthToWorldTable() const;

    BaseProtocol* protocol() { return protocol_.get(); }
    ImageProc& pipeline() { return *pipeline_; }
    DeviceStatus& status() { return status_; }
    bool isOpen() const { return opened_.load(); }
    bool isInitialised() const { return initialised_.load(); }
    uint8_t dataMode() const { return dataMode_.load(); }
    int32_t depthRange() const { return depthRange_.load(); }
    uint16_t threshold() const { return threshold_.load(); }
    StreamSize streamSize(int32_t frameType) const;
    const DeviceIdentity& identity() const { return identity_; }

protected:
    // Polls the status record every period, up to count times, while the camera reports status;
    // true once match(record) holds.
    bool pollStatus(int count, std::chrono::milliseconds period,
                    const std::function<bool(const DeviceStatus::Record&)>& match, DeviceStatus::Record* last);
    void applyIni(const ConfigRecord& ini);
    void fillDefaultLists();
    int readListProperty(uint32_t id, std::size_t recordBytes, ValidList& list);
    void buildDepthToWorldTable();
    PipelineConfig pipelineConfig() const;
    void setColourStream(int32_t width, int32_t height, int32_t fps);

private:
    class ProtocolSource;

    SessionInfo info_;
    const int32_t deviceType_;
    std::unique_ptr<BaseProtocol> protocol_;
    DeviceStatus status_;
    std::unique_ptr<ProtocolSource> source_;
    std::unique_ptr<ImageProc> pipeline_;

    std::mutex streamMutex_;           // start and stop of the stream
    mutable std::mutex stateMutex_;    // the settings below that are not atomics
    std::atomic<bool> opened_{false};
    std::atomic<bool> initialised_{false};
    std::atomic<bool> iniApplied_{false};

    std::atomic<uint16_t> threshold_{20};
    std::atomic<uint16_t> gmmGain_{0};
    std::atomic<uint16_t> pulseCount_{0};
    std::atomic<uint8_t> s2Enable_{1};
    std::atomic<int32_t> depthRange_{0};
    std::atomic<uint8_t> dataMode_{0};
    std::atomic<uint8_t> syncSwitch_{1};
    std::atomic<int32_t> rotationState_{-255};

    StreamSize irStream_{640, 480, 30};
    StreamSize depthStream_{640, 480, 30};
    StreamSize colourStream_{640, 360, 30};
    LensRecord lens_{};
    MxWDROutputMode wdrMode_{};
    uint16_t fusionThreshold_[2] = {0, 0};
    ValidList validRanges_;
    ValidList validModes_;
    MxMeasuringRange measuringRanges_[3]{};
    RangeOffsetRecord rangeOffsets_[3]{};
    DeviceIdentity identity_;
    std::vector<uint32_t> planeCorrection_;
    uint16_t planeValue_ = 0;
    bool planeValid_ = false;
    std::shared_ptr<const DepthToWorldTable> depthToWorld_;
};
