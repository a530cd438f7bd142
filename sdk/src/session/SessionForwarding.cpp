// Session operations that hand their arguments to the protocol operation of the same name and
// return its result.
#include "BaseSession.h"
#include "device/LogCustom.h"

// The do/while(0) makes the macro a single statement; with no protocol it logs and returns -1,
// otherwise it returns the protocol call's result unchanged, and because call is pasted after
// protocol_->, the argument must be a call expression.
#define MX_FORWARD(call)              \
    do {                              \
        if (!protocol_) {             \
            MX_LOG("no protocol.\n"); \
            return -1;                \
        }                             \
        return protocol_->call;       \
    } while (0)

// Each method below is one such forward, with arguments in the same order and no handling of its
// own.
int BaseSession::GetThreshold(uint16_t* value) {
    MX_FORWARD(GetThreshold(value));
}
// Set and Get of a setting use separate protocol calls, and nothing is cached in the session,
// unlike the confirmed setters.
int BaseSession::SetConfidenceBit(uint8_t bits) {
    MX_FORWARD(SetConfidenceBit(bits));
}
int BaseSession::GetConfidenceBit(uint8_t* bits) {
    MX_FORWARD(GetConfidenceBit(bits));
}
int BaseSession::SetConfidenceWhich(uint8_t which) {
    MX_FORWARD(SetConfidenceWhich(which));
}
int BaseSession::GetConfidenceWhich(uint8_t* which) {
    MX_FORWARD(GetConfidenceWhich(which));
}
int BaseSession::SetAntiInterferenceEnabled(bool enabled) {
    MX_FORWARD(SetAntiInterferenceEnabled(enabled));
}
int BaseSession::SetMeasuringStatus(const MeasuringStatusRequest& request) {
    MX_FORWARD(SetMeasuringStatus(request));
}
int BaseSession::GetMeasuringStatus(MeasuringStatusAnswer* answer) {
    MX_FORWARD(GetMeasuringStatus(answer));
}
// count is a uint8_t, so at most 255 address and value pairs go in one call.
int BaseSession::SetRegVal(const uint16_t* addresses, const uint16_t* values, uint8_t count) {
    MX_FORWARD(SetRegVal(addresses, values, count));
}
int BaseSession::GetRegVal(const uint16_t* addresses, uint16_t* values, uint8_t count) {
    MX_FORWARD(GetRegVal(addresses, values, count));
}
int BaseSession::SetGMM(const GmmRecord& record) {
    MX_FORWARD(SetGMM(record));
}
int BaseSession::GetGMM(GmmReply* reply) {
    MX_FORWARD(GetGMM(reply));
}
// The session name differs from the protocol operation it calls, GetMeasuringRange.
int BaseSession::GetCameraMeasuringRange(MxMeasuringRange* record) {
    MX_FORWARD(GetMeasuringRange(record));
}
int BaseSession::GetDepthMode(uint8_t* mode) {
    MX_FORWARD(GetDepthMode(mode));
}
// LD and TAL values are 16-bit while ISA is 8-bit; each width reaches the protocol as is.
int BaseSession::SetLDEnable(uint16_t value) {
    MX_FORWARD(SetLDEnable(value));
}
int BaseSession::GetLDEnable(uint16_t* value) {
    MX_FORWARD(GetLDEnable(value));
}
int BaseSession::SetISAEnable(uint8_t value) {
    MX_FORWARD(SetISAEnable(value));
}
int BaseSession::GetISAEnable(uint8_t* value) {
    MX_FORWARD(GetISAEnable(value));
}
int BaseSession::SetTALEnable(uint16_t value) {
    MX_FORWARD(SetTALEnable(value));
}
int BaseSession::GetTALEnable(uint16_t* value) {
    MX_FORWARD(GetTALEnable(value));
}
int BaseSession::SetHTP(const HtpRecord* record) {
    MX_FORWARD(SetHTP(record));
}
int BaseSession::GetHTP(HtpRecord* record) {
    MX_FORWARD(GetHTP(record));
}
int BaseSession::SetOffSet(const OffsetRecord* record) {
    MX_FORWARD(SetOffSet(record));
}
int BaseSession::GetOffSet(OffsetRecord* record) {
    MX_FORWARD(GetOffSet(record));
}
// sensor is passed through with no range check here.
int BaseSession::SetCameraIntrinsic(int32_t sensor, const Matrix3x3* matrix) {
    MX_FORWARD(SetCameraIntrinsic(sensor, matrix));
}
int BaseSession::GetCameraIntrinsic(int32_t sensor, Matrix3x3* matrix) {
    MX_FORWARD(GetCameraIntrinsic(sensor, matrix));
}
int BaseSession::SetCameraDistortion(int32_t sensor, const DistortionCoefficients* coefficients) {
    MX_FORWARD(SetCameraDistortion(sensor, coefficients));
}
int BaseSession::GetCameraDistortion(int32_t sensor, DistortionCoefficients* coefficients) {
    MX_FORWARD(GetCameraDistortion(sensor, coefficients));
}
// Rotation, transfer, E and F take no sensor argument, unlike intrinsics and distortion.
int BaseSession::SetCameraRotation(const Matrix3x3* matrix) {
    MX_FORWARD(SetCameraRotation(matrix));
}
int BaseSession::GetCameraRotation(Matrix3x3* matrix) {
    MX_FORWARD(GetCameraRotation(matrix));
}
int BaseSession::SetCameraTransfer(const TransferVector* vector) {
    MX_FORWARD(SetCameraTransfer(vector));
}
int BaseSession::GetCameraTransfer(TransferVector* vector) {
    MX_FORWARD(GetCameraTransfer(vector));
}
int BaseSession::SetCameraE(const Matrix3x3* matrix) {
    MX_FORWARD(SetCameraE(matrix));
}
int BaseSession::GetCameraE(Matrix3x3* matrix) {
    MX_FORWARD(GetCameraE(matrix));
}
int BaseSession::SetCameraF(const Matrix3x3* matrix) {
    MX_FORWARD(SetCameraF(matrix));
}
int BaseSession::GetCameraF(Matrix3x3* matrix) {
    MX_FORWARD(GetCameraF(matrix));
}
int BaseSession::SetLowPowerModeEnabled(bool enabled) {
    MX_FORWARD(SetLowPowerModeEnabled(enabled));
}
// GetWorkMode is a plain read; its counterpart SetWorkMode packs the record and waits for the
// camera to show it.
int BaseSession::GetWorkMode(WorkModeRecord* record) {
    MX_FORWARD(GetWorkMode(record));
}
// Buffer and size pass through as given, with no size check here.
int BaseSession::SetPCBA(const uint8_t* bytes, int32_t size) {
    MX_FORWARD(SetPCBA(bytes, size));
}
int BaseSession::GetPCBA(uint8_t* bytes, int32_t size) {
    MX_FORWARD(GetPCBA(bytes, size));
}
int BaseSession::SetSN(const uint8_t* bytes, int32_t size) {
    MX_FORWARD(SetSN(bytes, size));
}
// GetSN and GetFWVer return -1 without the log line when there is no protocol, unlike the
// macro-based methods.
int BaseSession::GetSN(uint8_t* buffer, int32_t size) {
    return protocol_ ? protocol_->GetSN(buffer, size) : -1;
}
int BaseSession::GetFWVer(uint8_t* buffer, int32_t size) {
    return protocol_ ? protocol_->GetFWVer(buffer, size) : -1;
}
int BaseSession::GetHWVer(uint8_t* text, int32_t size) {
    MX_FORWARD(GetHWVer(text, size));
}
int BaseSession::GetFlashType(uint8_t* text, int32_t size) {
    MX_FORWARD(GetFlashType(text, size));
}
// The accelerometer and gyro calibration calls mirror each other, and each pointer is forwarded
// with no null check here.
int BaseSession::SetACCSensitivity(const ImuSensitivity* value) {
    MX_FORWARD(SetACCSensitivity(value));
}
int BaseSession::GetACCSensitivity(ImuSensitivity* value) {
    MX_FORWARD(GetACCSensitivity(value));
}
int BaseSession::SetACCOffset(const ImuOffset* value) {
    MX_FORWARD(SetACCOffset(value));
}
int BaseSession::GetACCOffset(ImuOffset* value) {
    MX_FORWARD(GetACCOffset(value));
}
int BaseSession::SetACCOffsetTemp(const ImuOffsetTemp* value) {
    MX_FORWARD(SetACCOffsetTemp(value));
}
int BaseSession::GetACCOffsetTemp(ImuOffsetTemp* value) {
    MX_FORWARD(GetACCOffsetTemp(value));
}
int BaseSession::SetGyroSensitivity(const ImuSensitivity* value) {
    MX_FORWARD(SetGyroSensitivity(value));
}
int BaseSession::GetGyroSensitivity(ImuSensitivity* value) {
    MX_FORWARD(GetGyroSensitivity(value));
}
int BaseSession::SetGyroOffset(const ImuOffset* value) {
    MX_FORWARD(SetGyroOffset(value));
}
int BaseSession::GetGyroOffset(ImuOffset* value) {
    MX_FORWARD(GetGyroOffset(value));
}
int BaseSession::SetGyroOffsetTemp(const ImuOffsetTemp* value) {
    MX_FORWARD(SetGyroOffsetTemp(value));
}
int BaseSession::GetGyroOffsetTemp(ImuOffsetTemp* value) {
    MX_FORWARD(GetGyroOffsetTemp(value));
}
int BaseSession::SetImuDataMode(uint8_t mode) {
    MX_FORWARD(SetImuDataMode(mode));
}
// Forwards value unchanged to the protocol's Reserved77.
int BaseSession::reserved92(int32_t value) {
    MX_FORWARD(Reserved77(value));
}
// words and count pass through as given, with no check here that words holds count entries.
int BaseSession::SetPlaneCorrectionParam(uint16_t value, const uint32_t* words, uint32_t count) {
    MX_FORWARD(SetPlaneCorrectionParam(value, words, count));
}
int BaseSession::GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity, int32_t* count) {
    MX_FORWARD(GetPlaneCorrectionParam(value, words, capacity, count));
}
// Returns the raw reply from the protocol's GetPulseCount, without the data-mode check or cache
// update that the session's GetPulseCount adds.
int BaseSession::GetPulseCountConfig(PulseCountReply* reply) {
    MX_FORWARD(GetPulseCount(reply));
}
int BaseSession::SetRgbExplosureTimeAndGain(float exposureTime, float gain) {
    MX_FORWARD(SetRgbExplosureTimeAndGain(exposureTime, gain));
}
int BaseSession::GetRgbExplosureTimeAndGain(float* exposureTime, float* gain) {
    MX_FORWARD(GetRgbExplosureTimeAndGain(exposureTime, gain));
}
// id, record and size pass through unchanged.
int BaseSession::SetProperty(uint32_t id, const void* record, int32_t size) {
    MX_FORWARD(SetProperty(id, record, size));
}
