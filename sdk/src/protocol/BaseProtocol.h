// The camera command protocol of one session: every camera setting or query as an operation,
// and the stream operations of the session's transport. Operations return 0 for success.
#pragma once

#include <atomic>
#include <cstdint>

#include "ProtocolRecords.h"
#include "platforms/IO.h"

class BaseProtocol {
public:
    BaseProtocol();
    virtual ~BaseProtocol();
    BaseProtocol(const BaseProtocol&) = delete;
    BaseProtocol& operator=(const BaseProtocol&) = delete;

    virtual int OpenDevice() = 0;
    virtual int CloseDevice() = 0;
    virtual int StartStream() = 0;
    virtual int StopStream() = 0;
    virtual int SetThreshold(uint16_t value) = 0;
    virtual int GetThreshold(uint16_t* value) = 0;
    virtual int SetConfidenceBit(uint8_t bits) = 0;
    virtual int GetConfidenceBit(uint8_t* bits) = 0;
    virtual int SetConfidenceWhich(uint8_t which) = 0;
    virtual int GetConfidenceWhich(uint8_t* which) = 0;
    virtual int SetSlaveModeEnabled(bool enabled) = 0;
    virtual int SetAntiInterferenceEnabled(bool enabled) = 0;
    // Sets range3 and range3Count of the caller's record to 0 when totalRange is 2.
    virtual int SetWDRMode(MxWDROutputMode* mode) = 0;
    virtual int GetWDRMode(MxWDROutputMode* mode) = 0;
    virtual int SetMeasuringStatus(const MeasuringStatusRequest& request) = 0;
    virtual int GetMeasuringStatus(MeasuringStatusAnswer* answer) = 0;
    virtual int SetRegVal(const uint16_t* addresses, const uint16_t* values, uint8_t count) = 0;
    virtual int GetRegVal(const uint16_t* addresses, uint16_t* values, uint8_t count) = 0;
    virtual int SetIRS2Enable(IRS2Switch value) = 0;
    virtual int SetGMMGain(MxGMMGain gain) = 0;
    virtual int SetGMM(const GmmRecord& record) = 0;
    virtual int GetGMM(GmmReply* reply) = 0;
    virtual int SetMeasuringRange(const MxMeasuringRange* range) = 0;
    // rangeGroup of the record selects the group.
    virtual int GetMeasuringRange(MxMeasuringRange* range) = 0;
    virtual int SetDataMode(uint8_t mode) = 0;
    virtual int GetDataMode(uint8_t* mode) = 0;
    virtual int GetDepthMode(uint8_t* mode) = 0;
    virtual int SetDepthRange(int32_t range) = 0;
    virtual int GetDepthRange(int32_t* range) = 0;
    virtual int SetPulseCount(PulseCountRecord record) = 0;
    virtual int GetPulseCount(PulseCountReply* reply) = 0;
    virtual int SetLDEnable(uint16_t value) = 0;
    virtual int GetLDEnable(uint16_t* value) = 0;
    virtual int SetISAEnable(uint8_t value) = 0;
    virtual int GetISAEnable(uint8_t* value) = 0;
    virtual int SetTALEnable(uint16_t value) = 0;
    virtual int GetTALEnable(uint16_t* value) = 0;
    virtual int SetHTP(const HtpRecord* record) = 0;
    // selector of the record selects the record.
    virtual int GetHTP(HtpRecord* record) = 0;
    virtual int SetOffSet(const OffsetRecord* record) = 0;
    // selector0 and selector1 of the record select the record.
    virtual int GetOffSet(OffsetRecord* record) = 0;
    virtual int SetCameraIntrinsic(int32_t lens, const Matrix3x3* matrix) = 0;
    virtual int GetCameraIntrinsic(int32_t lens, Matrix3x3* matrix) = 0;
    virtual int SetCameraDistortion(int32_t lens, const DistortionCoefficients* coefficients) = 0;
    virtual int GetCameraDistortion(int32_t lens, DistortionCoefficients* coefficients) = 0;
    virtual int SetCameraRotation(const Matrix3x3* matrix) = 0;
    virtual int GetCameraRotation(Matrix3x3* matrix) = 0;
    virtual int SetCameraTransfer(const TransferVector* vector) = 0;
    virtual int GetCameraTransfer(TransferVector* vector) = 0;
    virtual int SetCameraE(const Matrix3x3* matrix) = 0;
    virtual int GetCameraE(Matrix3x3* matrix) = 0;
    virtual int SetCameraF(const Matrix3x3* matrix) = 0;
    virtual int GetCameraF(Matrix3x3* matrix) = 0;
    virtual int SetLowPowerModeEnabled(bool enabled) = 0;
    virtual int SetWorkMode(WorkModeRecord record) = 0;
    virtual int GetWorkMode(WorkModeRecord* record) = 0;
    virtual int SetPCBA(const uint8_t* bytes, int32_t size) = 0;
    virtual int GetPCBA(uint8_t* bytes, int32_t size) = 0;
    virtual int SetSN(const uint8_t* bytes, int32_t size) = 0;
    virtual int GetSN(uint8_t* bytes, int32_t size) = 0;
    virtual int GetFWVer(uint8_t* text, int32_t size) = 0;
    virtual int GetHWVer(uint8_t* text, int32_t size) = 0;
    virtual int GetFlashType(uint8_t* text, int32_t size) = 0;
    virtual int SetACCSensitivity(const ImuSensitivity* value) = 0;
    virtual int GetACCSensitivity(ImuSensitivity* value) = 0;
    virtual int SetACCOffset(const ImuOffset* value) = 0;
    virtual int GetACCOffset(ImuOffset* value) = 0;
    virtual int SetACCOffsetTemp(const ImuOffsetTemp* value) = 0;
    virtual int GetACCOffsetTemp(ImuOffsetTemp* value) = 0;
    virtual int SetGyroSensitivity(const ImuSensitivity* value) = 0;
    virtual int GetGyroSensitivity(ImuSensitivity* value) = 0;
    virtual int SetGyroOffset(const ImuOffset* value) = 0;
    virtual int GetGyroOffset(ImuOffset* value) = 0;
    virtual int SetGyroOffsetTemp(const ImuOffsetTemp* value) = 0;
    virtual int GetGyroOffsetTemp(ImuOffsetTemp* value) = 0;
    virtual int SetImuDataMode(uint8_t mode) = 0;
    virtual int Reserved77(int32_t value) = 0;
    // A height of 480 is changed to 360 in the caller's record first.
    virtual int SetLens(LensRecord* record) = 0;
    // type of the record selects the lens.
    virtual int GetLens(LensRecord* record) = 0;
    virtual int SetPlaneCorrectionParam(uint16_t value, const uint32_t* words, uint32_t count) = 0;
    virtual int GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity,
                                        int32_t* count) = 0;
    // One raw buffer into buffer (capacity bytes); size receives its length.
    virtual int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) = 0;
    virtual int SetRgbExplosureTimeAndGain(float exposureTime, float gain);
    virtual int GetRgbExplosureTimeAndGain(float* exposureTime, float* gain);
    virtual int SetRgbAecEnabled(bool enabled);
    virtual int SetRgbMirrorEnable(bool enabled);
    virtual int SetRgbRotationEnable(bool enabled);
    // The record that value points to depends on id; extra is not used.
    virtual int SetProperty(uint32_t id, const void* value, int32_t extra) = 0;
    // size: on entry the room of value in bytes when positive; receives the record size where the
    // protocol says so.
    virtual int GetProperty(uint32_t id, void* value, int32_t* size) = 0;
    virtual int GetUpgradeIsSupported(uint8_t* supported);
    virtual int SetUpgradeState(UpgradeStateRecord state);
    virtual int GetUpgradeState(UpgradeStateRecord* state);
    virtual int RebootCamera();
    virtual int SetConnectStatus(int32_t connected) = 0;
    // The stream link as the camera's transport sees it.
    virtual LinkState StreamLink() const { return LinkState::Unknown; }

    bool IsOpen() const { return open_.load() == 1; }

protected:
    void SetOpen(bool open) { open_.store(open ? 1 : 0); }

private:
    std::atomic<uint8_t> open_{0};
};
