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

#include "pipeline/Config.h"
#include "pipeline/DeviceStatus.h"
#include "pipeline/ImageProc.h"
#include "UpgradeLink.h"
#include "device/types.h"
#include "platforms/IO.h"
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
    // The link that carries the stream, looked at without talking to the camera.
    LinkState streamLink() const;
    // Set when the device was lost (unplugged, silent, its stream link gone).
    bool isLost() const { return !pipeline_->enabled(); }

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

    // --- Settings: pipeline options and kept values ---
    virtual int setOption(int32_t option, int32_t value);
    virtual int getOption(int32_t option, int32_t* value);
    virtual int reserved11() { return 0; }
    // Clears the 32-bit value and the byte after it at record; returns record.
    virtual uint8_t* clearFrameModeExtra(uint8_t* record);
    virtual float GetPulseCountScaled();

    // --- Settings forwarded to the camera ---
    virtual int GetThreshold(uint16_t* value);
    virtual int SetConfidenceBit(uint8_t bits);
    virtual int GetConfidenceBit(uint8_t* bits);
    virtual int SetConfidenceWhich(uint8_t which);
    virtual int GetConfidenceWhich(uint8_t* which);
    virtual int SetAntiInterferenceEnabled(bool enabled);
    virtual int SetMeasuringStatus(const MeasuringStatusRequest& request);
    virtual int GetMeasuringStatus(MeasuringStatusAnswer* answer);
    virtual int SetRegVal(const uint16_t* addresses, const uint16_t* values, uint8_t count);
    virtual int GetRegVal(const uint16_t* addresses, uint16_t* values, uint8_t count);
    virtual int SetGMM(const GmmRecord& record);
    virtual int GetGMM(GmmReply* reply);
    // The camera's measuring range of the group in the record's first byte.
    virtual int GetCameraMeasuringRange(MxMeasuringRange* record);
    virtual int GetDepthMode(uint8_t* mode);
    virtual int SetLDEnable(uint16_t value);
    virtual int GetLDEnable(uint16_t* value);
    virtual int SetISAEnable(uint8_t value);
    virtual int GetISAEnable(uint8_t* value);
    virtual int SetTALEnable(uint16_t value);
    virtual int GetTALEnable(uint16_t* value);
    virtual int SetHTP(const HtpRecord* record);
    virtual int GetHTP(HtpRecord* record);
    virtual int SetOffSet(const OffsetRecord* record);
    virtual int GetOffSet(OffsetRecord* record);
    virtual int SetCameraIntrinsic(int32_t sensor, const Matrix3x3* matrix);
    virtual int GetCameraIntrinsic(int32_t sensor, Matrix3x3* matrix);
    virtual int SetCameraDistortion(int32_t sensor, const DistortionCoefficients* coefficients);
    virtual int GetCameraDistortion(int32_t sensor, DistortionCoefficients* coefficients);
    virtual int SetCameraRotation(const Matrix3x3* matrix);
    virtual int GetCameraRotation(Matrix3x3* matrix);
    virtual int SetCameraTransfer(const TransferVector* vector);
    virtual int GetCameraTransfer(TransferVector* vector);
    virtual int SetCameraE(const Matrix3x3* matrix);
    virtual int GetCameraE(Matrix3x3* matrix);
    virtual int SetCameraF(const Matrix3x3* matrix);
    virtual int GetCameraF(Matrix3x3* matrix);
    virtual int SetLowPowerModeEnabled(bool enabled);
    virtual int GetWorkMode(WorkModeRecord* record);
    virtual int SetPCBA(const uint8_t* bytes, int32_t size);
    virtual int GetPCBA(uint8_t* bytes, int32_t size);
    virtual int SetSN(const uint8_t* bytes, int32_t size);
    virtual int GetHWVer(uint8_t* text, int32_t size);
    virtual int GetFlashType(uint8_t* text, int32_t size);
    virtual int SetACCSensitivity(const ImuSensitivity* value);
    virtual int GetACCSensitivity(ImuSensitivity* value);
    virtual int SetACCOffset(const ImuOffset* value);
    virtual int GetACCOffset(ImuOffset* value);
    virtual int SetACCOffsetTemp(const ImuOffsetTemp* value);
    virtual int GetACCOffsetTemp(ImuOffsetTemp* value);
    virtual int SetGyroSensitivity(const ImuSensitivity* value);
    virtual int GetGyroSensitivity(ImuSensitivity* value);
    virtual int SetGyroOffset(const ImuOffset* value);
    virtual int GetGyroOffset(ImuOffset* value);
    virtual int SetGyroOffsetTemp(const ImuOffsetTemp* value);
    virtual int GetGyroOffsetTemp(ImuOffsetTemp* value);
    virtual int SetImuDataMode(uint8_t mode);
    virtual int reserved92(int32_t value);
    virtual int SetPlaneCorrectionParam(uint16_t value, const uint32_t* words, uint32_t count);
    virtual int GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity, int32_t* count);
    // The camera's pulse-count record.
    virtual int GetPulseCountConfig(PulseCountReply* reply);
    virtual int SetRgbExplosureTimeAndGain(float exposureTime, float gain);
    virtual int GetRgbExplosureTimeAndGain(float* exposureTime, float* gain);
    virtual int SetProperty(uint32_t id, const void* record, int32_t size);

    // --- Settings the camera confirms in its status record ---
    virtual int SetSlaveModeEnabled(bool enabled);
    // value: the enable byte, and the selector byte in the high byte.
    virtual int SetIRS2Enable(uint16_t value);
    virtual int SetGMMGain(uint16_t gain, uint8_t option);
    // mode: the work-mode byte and, above it, the first three switches; value: the fourth switch.
    virtual int SetWorkMode(int32_t mode, uint8_t value);
    virtual int SetPulseCountConfig(const PulseCountRecord& record);
    // Under one lock for every session. The caller's record is never written.
    virtual int SetLens(const LensRecord* record);
    virtual int GetLens(LensRecord* record);
    virtual int SetPulseCount(uint16_t count);
    virtual int GetPulseCount(uint16_t* count);

    // --- Processing switches (the pre-processing object, the mapper and sync flags) ---
    virtual int SetComputeRealDepthCorrectionEnabled(bool enabled);
    virtual int GetComputeRealDepthCorrectionEnabled(bool* enabled);
    virtual int SetSmoothingFilterEnabled(bool enabled);
    virtual int GetSmoothingFilterEnabled(bool* enabled);
    virtual int SetDepthDistortionCorrectionEnabled(bool enabled);
    virtual int GetDepthDistortionCorrectionEnabled(bool* enabled);
    virtual int SetIrDistortionCorrectionEnabled(bool enabled);
    virtual int GetIrDistortionCorrectionEnabled(bool* enabled);
    virtual int SetRGBDistortionCorrectionEnabled(bool enabled);
    virtual int GetRGBDistortionCorrectionEnabled(bool* enabled);
    virtual int SetRGBCorrectionEnabled(bool enabled);
    virtual int GetRGBCorrectionEnabled(bool* enabled);
    virtual int SetMapperEnabledDepthToRGB(bool enabled);
    virtual int GetMapperEnabledDepthToRGB(bool* enabled);
    virtual int SetMapperEnabledRGBToDepth(bool enabled);
    virtual int GetMapperEnabledRGBToDepth(bool* enabled);
    virtual int SetMapperEnabledRGBToIR(bool enabled);
    virtual int GetMapperEnabledRGBToIR(bool* enabled);
    virtual int SetTimeFilterEnabled(bool enabled);
    virtual int GetTimeFilterEnabled(bool* enabled);
    virtual int SetSpatialFilterEnabled(bool enabled);
    virtual int GetSpatialFilterEnabled(bool* enabled);
    virtual int SetSynchronizeEnabled(bool enabled);
    virtual int GetSynchronizeEnabled(bool* enabled);
    virtual int SetOutOfMaxRange(int32_t value);
    virtual int SetPreProcessOption();
    virtual int SetTimeFilterDepth(int32_t depth);
    virtual int SetFilterParameters(VadFilterParams params);
    virtual int SetAlgoType(int32_t algoType);

    // --- Multi-range and stream switches, kept values ---
    virtual int SetWDRFusionThreshold(uint16_t threshold1, uint16_t threshold2);
    virtual int SetRangeValue(int32_t value1, int32_t value2, int32_t value3);
    virtual int SetWDRStyle(int32_t style);
    virtual int SetSaveComputeDepthTab(bool enabled);
    virtual int SetSaveRawBufferEnabled(bool enabled);
    virtual int UnRegisterNotify();
    virtual int SetRgbAecEnabled(bool enabled);
    virtual int SetTofAecEnabled(bool enabled);
    virtual int SetDepthFrameEnabled(bool enabled);
    virtual int SetIrFrameEnabled(bool enabled);
    virtual int SetRgbFrameEnabled(bool enabled);
    virtual int SetImageMirror(int32_t value);
    virtual int SetImageRotation(int32_t value);

    // --- Firmware upgrade ---
    // 0 or 1 when the upgrade started (newer or same image), -1 refused, -2 unreadable image, -3
    // the camera refused the upgrade state, -4 no status callback, -255 no upgrade object.
    virtual int StartUpgradeFirmWare(const char* path);
    virtual int SetUpgradeStatusCallback(UpgradeStatusCallback callback);
    // The image at path against the camera's firmware version: 0 newer, 1 the same, -1 refused,
    // -2 unreadable or inconsistent. image receives the head's size and checksum.
    int CheckFirmwareVersion(const char* path, FirmwareImage* image);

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
    // Serialises every session's lens change.
    static std::mutex& lensMutex();
    // After a successful send: 0 once the status record matches, or at once when the camera
    // sends no status record; -1 when the polls run out. last receives the last record polled.
    int awaitStatus(int polls, std::chrono::milliseconds period,
                    const std::function<bool(const DeviceStatus::Record&)>& match, DeviceStatus::Record* last);
    // The colour stream's new size to the session and the colour decoder.
    void adoptColourStream(int32_t width, int32_t height, int32_t fps);
    APIVadAdiRuvuvoz* vadOrLog();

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
    std::atomic<bool> pulseReadOnce_{false};  // the one-time pulse-count read of data mode 100
};
