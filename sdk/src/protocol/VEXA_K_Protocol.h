// The protocol of the VEXA_K model: a UVC member streams and takes most commands, a HID member
// takes the colour control, the GMM gain, the data mode and the upgrade commands; a few
// operations are the composite's own.
#pragma once

#include <memory>

#include "BaseProtocol.h"
#include "HidProtocol.h"
#include "UvcProtocol.h"

struct SessionInfo;

class VEXA_K_Protocol : public BaseProtocol {
public:
    // Both members on the default bus (the UVC member with a video transport when the session
    // is a USB one).
    explicit VEXA_K_Protocol(SessionInfo* session);
    // The given members (tests); neither may be null.
    VEXA_K_Protocol(SessionInfo* session, std::unique_ptr<UvcProtocol> uvc, std::unique_ptr<HidProtocol> hid);
    ~VEXA_K_Protocol() override;

    SessionInfo* Session() const { return session_; }
    UvcProtocol& Uvc() const { return *uvc_; }
    HidProtocol& Hid() const { return *hid_; }
    // Whether a serial-number read of this process has put a camera into mode 100.
    static bool FirstSerialReadDone();
    // Forgets it (tests only: the flag otherwise lives as long as the process).
    static void ResetFirstSerialReadForTest();

    // Both members, the UVC one first: a member that fails leaves both closed.
    int OpenDevice() override;
    int CloseDevice() override;
    int StartStream() override;
    int StopStream() override;
    int SetThreshold(uint16_t value) override;
    int GetThreshold(uint16_t* value) override;
    int SetConfidenceBit(uint8_t bits) override;
    int GetConfidenceBit(uint8_t* bits) override;
    int SetConfidenceWhich(uint8_t which) override;
    int GetConfidenceWhich(uint8_t* which) override;
    int SetSlaveModeEnabled(bool enabled) override;
    int SetAntiInterferenceEnabled(bool enabled) override;
    int SetWDRMode(MxWDROutputMode* mode) override;
    int GetWDRMode(MxWDROutputMode* mode) override;
    int SetMeasuringStatus(const MeasuringStatusRequest& request) override;
    int GetMeasuringStatus(MeasuringStatusAnswer* answer) override;
    int SetRegVal(const uint16_t* addresses, const uint16_t* values, uint8_t count) override;
    int GetRegVal(const uint16_t* addresses, uint16_t* values, uint8_t count) override;
    int SetIRS2Enable(IRS2Switch value) override;
    int SetGMMGain(MxGMMGain gain) override;
    int SetGMM(const GmmRecord& record) override;
    int GetGMM(GmmReply* reply) override;
    int SetMeasuringRange(const MxMeasuringRange* range) override;
    int GetMeasuringRange(MxMeasuringRange* range) override;
    // Modes 100 to 102 go to the HID member; any other puts the camera into mode 100 and fails.
    int SetDataMode(uint8_t mode) override;
    int GetDataMode(uint8_t* mode) override;
    int GetDepthMode(uint8_t* mode) override;
    int SetDepthRange(int32_t range) override;
    int GetDepthRange(int32_t* range) override;
    int SetPulseCount(PulseCountRecord record) override;
    int GetPulseCount(PulseCountReply* reply) override;
    int SetLDEnable(uint16_t value) override;
    int GetLDEnable(uint16_t* value) override;
    int SetISAEnable(uint8_t value) override;
    int GetISAEnable(uint8_t* value) override;
    int SetTALEnable(uint16_t value) override;
    int GetTALEnable(uint16_t* value) override;
    int SetHTP(const HtpRecord* record) override;
    int GetHTP(HtpRecord* record) override;
    int SetOffSet(const OffsetRecord* record) override;
    int GetOffSet(OffsetRecord* record) override;
    int SetCameraIntrinsic(int32_t lens, const Matrix3x3* matrix) override;
    int GetCameraIntrinsic(int32_t lens, Matrix3x3* matrix) override;
    int SetCameraDistortion(int32_t lens, const DistortionCoefficients* coefficients) override;
    int GetCameraDistortion(int32_t lens, DistortionCoefficients* coefficients) override;
    int SetCameraRotation(const Matrix3x3* matrix) override;
    int GetCameraRotation(Matrix3x3* matrix) override;
    int SetCameraTransfer(const TransferVector* vector) override;
    int GetCameraTransfer(TransferVector* vector) override;
    int SetCameraE(const Matrix3x3* matrix) override;
    int GetCameraE(Matrix3x3* matrix) override;
    int SetCameraF(const Matrix3x3* matrix) override;
    int GetCameraF(Matrix3x3* matrix) override;
    int SetLowPowerModeEnabled(bool enabled) override;
    int SetWorkMode(WorkModeRecord record) override;
    int GetWorkMode(WorkModeRecord* record) override;
    int SetPCBA(const uint8_t* bytes, int32_t size) override;
    int GetPCBA(uint8_t* bytes, int32_t size) override;
    int SetSN(const uint8_t* bytes, int32_t size) override;
    // The first call of the process puts the camera into mode 100 first.
    int GetSN(uint8_t* bytes, int32_t size) override;
    int GetFWVer(uint8_t* text, int32_t size) override;
    int GetHWVer(uint8_t* text, int32_t size) override;
    int GetFlashType(uint8_t* text, int32_t size) override;
    int SetACCSensitivity(const ImuSensitivity* value) override;
    int GetACCSensitivity(ImuSensitivity* value) override;
    int SetACCOffset(const ImuOffset* value) override;
    int GetACCOffset(ImuOffset* value) override;
    int SetACCOffsetTemp(const ImuOffsetTemp* value) override;
    int GetACCOffsetTemp(ImuOffsetTemp* value) override;
    int SetGyroSensitivity(const ImuSensitivity* value) override;
    int GetGyroSensitivity(ImuSensitivity* value) override;
    int SetGyroOffset(const ImuOffset* value) override;
    int GetGyroOffset(ImuOffset* value) override;
    int SetGyroOffsetTemp(const ImuOffsetTemp* value) override;
    int GetGyroOffsetTemp(ImuOffsetTemp* value) override;
    int SetImuDataMode(uint8_t mode) override;
    int Reserved77(int32_t value) override;
    int SetLens(LensRecord* record) override;
    int GetLens(LensRecord* record) override;
    int SetPlaneCorrectionParam(uint16_t value, const uint32_t* words, uint32_t count) override;
    // Not served by this model: -1, nothing touched.
    int GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity, int32_t* count) override;
    int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) override;
    int SetRgbExplosureTimeAndGain(float exposureTime, float gain) override;
    int GetRgbExplosureTimeAndGain(float* exposureTime, float* gain) override;
    int SetRgbAecEnabled(bool enabled) override;
    int SetRgbMirrorEnable(bool enabled) override;
    int SetRgbRotationEnable(bool enabled) override;
    int SetProperty(uint32_t id, const void* value, int32_t extra) override;
    int GetProperty(uint32_t id, void* value, int32_t* size) override;
    int GetUpgradeIsSupported(uint8_t* supported) override;
    int SetUpgradeState(UpgradeStateRecord state) override;
    int GetUpgradeState(UpgradeStateRecord* state) override;
    int RebootCamera() override;
    int SetConnectStatus(int32_t connected) override;

private:
    SessionInfo* session_;
    std::unique_ptr<UvcProtocol> uvc_;
    std::unique_ptr<HidProtocol> hid_;
};
