#include "VEXA_K_Protocol.h"

#include <atomic>
#include <cstring>

#include "ProtocolLog.h"
#include "device/types.h"

namespace {
// Set by the first serial-number read of the process, never cleared (but by tests).
std::atomic<bool> firstSerialReadDone{false};

constexpr int32_t kModeFirst = 100;
constexpr int32_t kModeLast = 102;
}  // namespace

VEXA_K_Protocol::VEXA_K_Protocol(SessionInfo* session)
    : VEXA_K_Protocol(session, std::make_unique<UvcProtocol>(session),
                      std::make_unique<HidProtocol>(session)) {}

VEXA_K_Protocol::VEXA_K_Protocol(SessionInfo* session, std::unique_ptr<UvcProtocol> uvc,
                                 std::unique_ptr<HidProtocol> hid)
    : session_(session), uvc_(std::move(uvc)), hid_(std::move(hid)) {}

VEXA_K_Protocol::~VEXA_K_Protocol() {
    uvc_.reset();
    hid_.reset();
    MX_LOG("\n");
}

bool VEXA_K_Protocol::FirstSerialReadDone() {
    return firstSerialReadDone.load();
}

void VEXA_K_Protocol::ResetFirstSerialReadForTest() {
    firstSerialReadDone.store(false);
}

int VEXA_K_Protocol::OpenDevice() {
    const int rc = uvc_->OpenDevice();
    if (rc != 0) {
        MX_LOG("m_uvcProtocol->OpenDevice error=%d\n", rc);
        return rc;
    }
    const int hidRc = hid_->OpenDevice();
    if (hidRc != 0) {
        // Half a camera is no camera: the video side does not stay open on its own.
        MX_LOG("m_hidProtocol->OpenDevice error=%d\n", hidRc);
        uvc_->CloseDevice();
    }
    return hidRc;
}

int VEXA_K_Protocol::CloseDevice() {
    const int rc = uvc_->CloseDevice();
    if (rc != 0) return rc;
    return hid_->CloseDevice();
}

int VEXA_K_Protocol::SetDataMode(uint8_t mode) {
    MX_LOG("dataMode: %d\n", mode);
    if (mode >= kModeFirst && mode <= kModeLast) return hid_->SetRizaroMode(mode);
    hid_->SetRizaroMode(kModeFirst);
    MX_LOG("dataModeL%d is Not Support.\n", mode);
    return -1;
}

int VEXA_K_Protocol::GetDataMode(uint8_t* mode) {
    if (mode == nullptr) {
        MX_LOG("argument is null.\n");
        return -1;
    }
    int32_t rizaro = 0;
    const int rc = hid_->GetRizaroMode(&rizaro);
    if (rc != 0) return rc;
    if (rizaro > 0xFF) {
        MX_LOG("mode:%d does not fit a data mode.\n", rizaro);
        return -1;
    }
    *mode = static_cast<uint8_t>(rizaro);
    return 0;
}

int VEXA_K_Protocol::GetSN(uint8_t* bytes, int32_t size) {
    if (!firstSerialReadDone.exchange(true)) hid_->SetRizaroMode(kModeFirst);
    return uvc_->GetSN(bytes, size);
}

int VEXA_K_Protocol::GetPlaneCorrectionParam(uint16_t*, uint32_t*, int32_t, int32_t*) {
    return -1;
}

int VEXA_K_Protocol::SetProperty(uint32_t id, const void* value, int32_t extra) {
    switch (id) {
        case kPropRgbWeightMatrix:
        case kPropGmmGainValue:
        case kPropDspStatus:
        case kPropUpgradeState:
            break;
        default:
            return -255;
    }
    if (value == nullptr) {
        MX_LOG("id:0x%08X value is null.\n", id);
        return -1;
    }
    switch (id) {
        case kPropRgbWeightMatrix:
            return hid_->SetDeviceRgbWeightMatrix(static_cast<const uint8_t*>(value), extra);
        case kPropGmmGainValue: {
            MxGMMGain gain{};
            std::memcpy(&gain.gain, value, sizeof gain.gain);
            gain.option = 0;
            return SetGMMGain(gain);
        }
        case kPropDspStatus:
            return uvc_->SetDspStatus(static_cast<const DspStatusRecord*>(value));
        default: {
            UpgradeStateRecord state;
            std::memcpy(&state, value, sizeof state);
            return SetUpgradeState(state);
        }
    }
}

int VEXA_K_Protocol::GetProperty(uint32_t id, void* value, int32_t* size) {
    int32_t needed = 0;
    switch (id) {
        case kPropDspStatus:
            needed = sizeof(DspStatusRecord);
            break;
        case kPropUpgradeSupported:
            needed = 1;
            break;
        case kPropUpgradeState:
            needed = sizeof(UpgradeStateRecord);
            break;
        default:
            return -255;
    }
    if (value == nullptr || (size != nullptr && *size > 0 && *size < needed)) {
        MX_LOG("id:0x%08X record is missing or smaller than %d bytes.\n", id, needed);
        return -1;
    }
    switch (id) {
        case kPropDspStatus:
            return uvc_->GetDspStatus(static_cast<DspStatusRecord*>(value));
        case kPropUpgradeSupported:
            return GetUpgradeIsSupported(static_cast<uint8_t*>(value));
        default:
            return GetUpgradeState(static_cast<UpgradeStateRecord*>(value));
    }
}

// --- forwarded operations ---------------------------------------------------------------------

int VEXA_K_Protocol::StartStream() {
    return uvc_->StartStream();
}

int VEXA_K_Protocol::StopStream() {
    return uvc_->StopStream();
}

int VEXA_K_Protocol::SetThreshold(uint16_t value) {
    return uvc_->SetThreshold(value);
}

int VEXA_K_Protocol::GetThreshold(uint16_t* value) {
    return uvc_->GetThreshold(value);
}

int VEXA_K_Protocol::SetConfidenceBit(uint8_t bits) {
    return uvc_->SetConfidenceBit(bits);
}

int VEXA_K_Protocol::GetConfidenceBit(uint8_t* bits) {
    return uvc_->GetConfidenceBit(bits);
}

int VEXA_K_Protocol::SetConfidenceWhich(uint8_t which) {
    return uvc_->SetConfidenceWhich(which);
}

int VEXA_K_Protocol::GetConfidenceWhich(uint8_t* which) {
    return uvc_->GetConfidenceWhich(which);
}

int VEXA_K_Protocol::SetSlaveModeEnabled(bool enabled) {
    return uvc_->SetSlaveModeEnabled(enabled);
}

int VEXA_K_Protocol::SetAntiInterferenceEnabled(bool enabled) {
    return uvc_->SetAntiInterferenceEnabled(enabled);
}

int VEXA_K_Protocol::SetWDRMode(MxWDROutputMode* mode) {
    return uvc_->SetWDRMode(mode);
}

int VEXA_K_Protocol::GetWDRMode(MxWDROutputMode* mode) {
    return uvc_->GetWDRMode(mode);
}

int VEXA_K_Protocol::SetMeasuringStatus(const MeasuringStatusRequest& request) {
    return uvc_->SetMeasuringStatus(request);
}

int VEXA_K_Protocol::GetMeasuringStatus(MeasuringStatusAnswer* answer) {
    return uvc_->GetMeasuringStatus(answer);
}

int VEXA_K_Protocol::SetRegVal(const uint16_t* addresses, const uint16_t* values, uint8_t count) {
    return uvc_->SetRegVal(addresses, values, count);
}

int VEXA_K_Protocol::GetRegVal(const uint16_t* addresses, uint16_t* values, uint8_t count) {
    return uvc_->GetRegVal(addresses, values, count);
}

int VEXA_K_Protocol::SetIRS2Enable(IRS2Switch value) {
    return uvc_->SetIRS2Enable(value);
}

int VEXA_K_Protocol::SetGMMGain(MxGMMGain gain) {
    return hid_->SetGMMGain(gain);
}

int VEXA_K_Protocol::SetGMM(const GmmRecord& record) {
    return hid_->SetGMM(record);
}

int VEXA_K_Protocol::GetGMM(GmmReply* reply) {
    return hid_->GetGMM(reply);
}

int VEXA_K_Protocol::SetMeasuringRange(const MxMeasuringRange* range) {
    return uvc_->SetMeasuringRange(range);
}

int VEXA_K_Protocol::GetMeasuringRange(MxMeasuringRange* range) {
    return uvc_->GetMeasuringRange(range);
}

int VEXA_K_Protocol::GetDepthMode(uint8_t* mode) {
    return uvc_->GetDepthMode(mode);
}

int VEXA_K_Protocol::SetDepthRange(int32_t range) {
    return uvc_->SetDepthRange(range);
}

int VEXA_K_Protocol::GetDepthRange(int32_t* range) {
    return uvc_->GetDepthRange(range);
}

int VEXA_K_Protocol::SetPulseCount(PulseCountRecord record) {
    return uvc_->SetPulseCount(record);
}

int VEXA_K_Protocol::GetPulseCount(PulseCountReply* reply) {
    return uvc_->GetPulseCount(reply);
}

int VEXA_K_Protocol::SetLDEnable(uint16_t value) {
    return uvc_->SetLDEnable(value);
}

int VEXA_K_Protocol::GetLDEnable(uint16_t* value) {
    return uvc_->GetLDEnable(value);
}

int VEXA_K_Protocol::SetISAEnable(uint8_t value) {
    return uvc_->SetISAEnable(value);
}

int VEXA_K_Protocol::GetISAEnable(uint8_t* value) {
    return uvc_->GetISAEnable(value);
}

int VEXA_K_Protocol::SetTALEnable(uint16_t value) {
    return uvc_->SetTALEnable(value);
}

int VEXA_K_Protocol::GetTALEnable(uint16_t* value) {
    return uvc_->GetTALEnable(value);
}

int VEXA_K_Protocol::SetHTP(const HtpRecord* record) {
    return uvc_->SetHTP(record);
}

int VEXA_K_Protocol::GetHTP(HtpRecord* record) {
    return uvc_->GetHTP(record);
}

int VEXA_K_Protocol::SetOffSet(const OffsetRecord* record) {
    return uvc_->SetOffSet(record);
}

int VEXA_K_Protocol::GetOffSet(OffsetRecord* record) {
    return uvc_->GetOffSet(record);
}

int VEXA_K_Protocol::SetCameraIntrinsic(int32_t lens, const Matrix3x3* matrix) {
    return uvc_->SetCameraIntrinsic(lens, matrix);
}

int VEXA_K_Protocol::GetCameraIntrinsic(int32_t lens, Matrix3x3* matrix) {
    return uvc_->GetCameraIntrinsic(lens, matrix);
}

int VEXA_K_Protocol::SetCameraDistortion(int32_t lens, const DistortionCoefficients* coefficients) {
    return uvc_->SetCameraDistortion(lens, coefficients);
}

int VEXA_K_Protocol::GetCameraDistortion(int32_t lens, DistortionCoefficients* coefficients) {
    return uvc_->GetCameraDistortion(lens, coefficients);
}

int VEXA_K_Protocol::SetCameraRotation(const Matrix3x3* matrix) {
    return uvc_->SetCameraRotation(matrix);
}

int VEXA_K_Protocol::GetCameraRotation(Matrix3x3* matrix) {
    return uvc_->GetCameraRotation(matrix);
}

int VEXA_K_Protocol::SetCameraTransfer(const TransferVector* vector) {
    return uvc_->SetCameraTransfer(vector);
}

int VEXA_K_Protocol::GetCameraTransfer(TransferVector* vector) {
    return uvc_->GetCameraTransfer(vector);
}

int VEXA_K_Protocol::SetCameraE(const Matrix3x3* matrix) {
    return uvc_->SetCameraE(matrix);
}

int VEXA_K_Protocol::GetCameraE(Matrix3x3* matrix) {
    return uvc_->GetCameraE(matrix);
}

int VEXA_K_Protocol::SetCameraF(const Matrix3x3* matrix) {
    return uvc_->SetCameraF(matrix);
}

int VEXA_K_Protocol::GetCameraF(Matrix3x3* matrix) {
    return uvc_->GetCameraF(matrix);
}

int VEXA_K_Protocol::SetLowPowerModeEnabled(bool enabled) {
    return uvc_->SetLowPowerModeEnabled(enabled);
}

int VEXA_K_Protocol::SetWorkMode(WorkModeRecord record) {
    return uvc_->SetWorkMode(record);
}

int VEXA_K_Protocol::GetWorkMode(WorkModeRecord* record) {
    return uvc_->GetWorkMode(record);
}

int VEXA_K_Protocol::SetPCBA(const uint8_t* bytes, int32_t size) {
    return uvc_->SetPCBA(bytes, size);
}

int VEXA_K_Protocol::GetPCBA(uint8_t* bytes, int32_t size) {
    return uvc_->GetPCBA(bytes, size);
}

int VEXA_K_Protocol::SetSN(const uint8_t* bytes, int32_t size) {
    return uvc_->SetSN(bytes, size);
}

int VEXA_K_Protocol::GetFWVer(uint8_t* text, int32_t size) {
    return uvc_->GetFWVer(text, size);
}

int VEXA_K_Protocol::GetHWVer(uint8_t* text, int32_t size) {
    return uvc_->GetHWVer(text, size);
}

int VEXA_K_Protocol::GetFlashType(uint8_t* text, int32_t size) {
    return uvc_->GetFlashType(text, size);
}

int VEXA_K_Protocol::SetACCSensitivity(const ImuSensitivity* value) {
    return uvc_->SetACCSensitivity(value);
}

int VEXA_K_Protocol::GetACCSensitivity(ImuSensitivity* value) {
    return uvc_->GetACCSensitivity(value);
}

int VEXA_K_Protocol::SetACCOffset(const ImuOffset* value) {
    return uvc_->SetACCOffset(value);
}

int VEXA_K_Protocol::GetACCOffset(ImuOffset* value) {
    return uvc_->GetACCOffset(value);
}

int VEXA_K_Protocol::SetACCOffsetTemp(const ImuOffsetTemp* value) {
    return uvc_->SetACCOffsetTemp(value);
}

int VEXA_K_Protocol::GetACCOffsetTemp(ImuOffsetTemp* value) {
    return uvc_->GetACCOffsetTemp(value);
}

int VEXA_K_Protocol::SetGyroSensitivity(const ImuSensitivity* value) {
    return uvc_->SetGyroSensitivity(value);
}

int VEXA_K_Protocol::GetGyroSensitivity(ImuSensitivity* value) {
    return uvc_->GetGyroSensitivity(value);
}

int VEXA_K_Protocol::SetGyroOffset(const ImuOffset* value) {
    return uvc_->SetGyroOffset(value);
}

int VEXA_K_Protocol::GetGyroOffset(ImuOffset* value) {
    return uvc_->GetGyroOffset(value);
}

int VEXA_K_Protocol::SetGyroOffsetTemp(const ImuOffsetTemp* value) {
    return uvc_->SetGyroOffsetTemp(value);
}

int VEXA_K_Protocol::GetGyroOffsetTemp(ImuOffsetTemp* value) {
    return uvc_->GetGyroOffsetTemp(value);
}

int VEXA_K_Protocol::SetImuDataMode(uint8_t mode) {
    return uvc_->SetImuDataMode(mode);
}

int VEXA_K_Protocol::Reserved77(int32_t value) {
    return uvc_->Reserved77(value);
}

int VEXA_K_Protocol::SetLens(LensRecord* record) {
    return uvc_->SetLens(record);
}

int VEXA_K_Protocol::GetLens(LensRecord* record) {
    return uvc_->GetLens(record);
}

int VEXA_K_Protocol::SetPlaneCorrectionParam(uint16_t value, const uint32_t* words, uint32_t count) {
    return uvc_->SetPlaneCorrectionParam(value, words, count);
}

int VEXA_K_Protocol::ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    return uvc_->ReadData(buffer, capacity, size);
}

int VEXA_K_Protocol::SetRgbExplosureTimeAndGain(float exposureTime, float gain) {
    return hid_->SetRgbExplosureTimeAndGain(exposureTime, gain);
}

int VEXA_K_Protocol::GetRgbExplosureTimeAndGain(float* exposureTime, float* gain) {
    return hid_->GetRgbExplosureTimeAndGain(exposureTime, gain);
}

int VEXA_K_Protocol::SetRgbAecEnabled(bool enabled) {
    return hid_->SetRgbAecEnabled(enabled);
}

int VEXA_K_Protocol::SetRgbMirrorEnable(bool enabled) {
    return hid_->SetRgbMirrorEnable(enabled);
}

int VEXA_K_Protocol::SetRgbRotationEnable(bool enabled) {
    return hid_->SetRgbRotationEnable(enabled);
}

int VEXA_K_Protocol::GetUpgradeIsSupported(uint8_t* supported) {
    return hid_->GetUpgradeIsSupported(supported);
}

int VEXA_K_Protocol::SetUpgradeState(UpgradeStateRecord state) {
    return hid_->SetUpgradeState(state);
}

int VEXA_K_Protocol::GetUpgradeState(UpgradeStateRecord* state) {
    return hid_->GetUpgradeState(state);
}

int VEXA_K_Protocol::RebootCamera() {
    return hid_->RebootCamera();
}

int VEXA_K_Protocol::SetConnectStatus(int32_t connected) {
    return uvc_->SetConnectStatus(connected);
}
