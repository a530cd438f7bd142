// The command operations shared by the protocols that own one transport: every operation of
// the command table packs its values, lets the command codec carry them and unpacks the answer.
#pragma once

#include <memory>
#include <string>

#include "BaseProtocol.h"
#include "CommandCodec.h"
#include "platforms/IO.h"

struct SessionInfo;

class TransportProtocol : public BaseProtocol {
public:
    // Largest register lists of one command block.
    static constexpr uint8_t kMaxSetRegisters = 15;
    static constexpr uint8_t kMaxGetRegisters = 31;
    // Largest plane-correction data, in 32-bit words.
    static constexpr uint32_t kMaxPlaneWords = 307200;
    static constexpr uint32_t kMaxPlaneTotal = 1228803;
    // Most entries of a mode list.
    static constexpr int kMaxModeListEntries = 60;

    ~TransportProtocol() override;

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
    int GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity, int32_t* count) override;
    int SetConnectStatus(int32_t connected) override;

    // Operations of the UVC and network cameras' own properties. record: ModeListHead and its
    // entries; room: the record's bytes.
    int GetRangeOffset(RangeOffsetRecord* record);
    int SetOutModeList(const uint8_t* record);
    int GetOutModeList(uint8_t* record, int32_t room);
    int SetDepthRangeList(const uint8_t* record);
    int GetDepthRangeList(uint8_t* record, int32_t room);
    int SetTalDelay(const TalDelayRecord* record);

    IO* Transport() const { return io_.get(); }
    SessionInfo* Session() const { return session_; }

protected:
    // className names the operations in log lines; readSelect is how the transport's gets select.
    TransportProtocol(const char* className, SessionInfo* session, std::unique_ptr<IO> transport,
                      CommandCodec::ReadSelect readSelect = CommandCodec::ReadSelect::Announce);

    const CommandCodec& Codec() const { return codec_; }
    // The rows travel as the network cameras carry them.
    void UseNetworkRules() { codec_.SetNetworkRules(true); }
    std::string Method(const char* name) const { return codec_.Method(name); }
    // Releases the transport (derived destructors that log after it).
    void ReleaseTransport();
    // Logs a missing argument of the operation and returns -1.
    int NullArgument(const char* name) const;

private:
    int SetSplit(Command command, const double* values, int valueCount);
    int GetSplit(Command command, double* values, int valueCount);
    int SetIdentity(Command command, const uint8_t* bytes, int32_t size);
    int GetIdentity(Command command, uint8_t* bytes, int32_t size, uint8_t* reply);
    int SetImu(Command command, const uint8_t* bytes, std::size_t size);
    int GetImu(Command command, uint8_t* bytes, std::size_t size, const uint8_t* select,
               std::size_t selectSize);
    int SetModeList(Command command, uint8_t kind, const uint8_t* record);
    int GetModeList(Command command, uint8_t kind, uint8_t* record, int32_t room);
    void LogMatrix(const char* name, int32_t lens, const double* m);

    SessionInfo* session_;
    std::unique_ptr<IO> io_;
    CommandCodec codec_;
};
