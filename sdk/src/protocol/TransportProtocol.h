// The command operations shared by the protocols that own one transport: every operation of
// the command table packs its values, lets the command codec carry them and unpacks the answer.
#pragma once

#include <memory>
#include <string>

#include "BaseProtocol.h"
#include "CommandCodec.h"
#include "CommandOperations.h"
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

    // Every list of the command table (CommandOperations.h): MX_OPS_DEPTH_SETTINGS, MX_OPS_IR_S2,
    // MX_OPS_GMM, MX_OPS_MEASURING_RANGE, MX_OPS_DATA_MODE, MX_OPS_DEPTH_RANGE, MX_OPS_PULSE_COUNT,
    // MX_OPS_LD_ISA_TAL, MX_OPS_HTP_OFFSET, MX_OPS_CALIBRATION, MX_OPS_WORK_MODE, MX_OPS_IDENTITY,
    // MX_OPS_SERIAL_READ, MX_OPS_IMU, MX_OPS_LENS, MX_OPS_PLANE_WRITE, MX_OPS_PLANE_READ and
    // MX_OPS_CONNECT_STATUS.
    MX_COMMAND_TABLE_OPERATIONS(MX_DECLARE_OVERRIDE)

    // Operations of the UVC and network cameras' own properties. record: ModeListHead and its
    // entries; room: the record's bytes.
    int GetRangeOffset(RangeOffsetRecord* record);
    int SetOutModeList(const uint8_t* record);
    int GetOutModeList(uint8_t* record, int32_t room);
    int SetDepthRangeList(const uint8_t* record);
    int GetDepthRangeList(uint8_t* record, int32_t room);
    int SetTalDelay(const TalDelayRecord* record);

    IO* Transport() const { return io_.get(); }
    LinkState StreamLink() const override { return io_ ? io_->StreamLink() : LinkState::Unknown; }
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
    // One shape for the accelerometer's and the gyroscope's calibration, named by the caller.
    int SetImuSensitivity(Command command, const char* name, const ImuSensitivity* value);
    int GetImuSensitivity(Command command, const char* name, ImuSensitivity* value);
    int SetImuOffset(Command command, const char* name, const ImuOffset* value);
    int GetImuOffset(Command command, const char* name, ImuOffset* value);
    int SetImuOffsetTemp(Command command, const char* name, const ImuOffsetTemp* value);
    int GetImuOffsetTemp(Command command, const char* name, ImuOffsetTemp* value);
    int SetModeList(Command command, uint8_t kind, const uint8_t* record);
    int GetModeList(Command command, uint8_t kind, uint8_t* record, int32_t room);
    void LogMatrix(const char* name, int32_t lens, const double* m);

    SessionInfo* session_;
    std::unique_ptr<IO> io_;
    CommandCodec codec_;
};
