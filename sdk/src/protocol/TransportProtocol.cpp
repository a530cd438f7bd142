#include "TransportProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/ByteOrder.h"
#include "ProtocolLog.h"

namespace {

using Args = CommandCodec::GetArgs;
constexpr std::size_t kBlock = CommandCodec::kBlock;
constexpr uint8_t kListReply = 4;

// The second transfer of a split value carries the elements after the first four.
constexpr int kSplitElements = 4;

int32_t signExtend(uint8_t byte) {
    return static_cast<int8_t>(byte);
}

}  // namespace

TransportProtocol::TransportProtocol(const char* className, SessionInfo* session,
                                     std::unique_ptr<IO> transport, CommandCodec::ReadSelect readSelect)
    : session_(session),
      io_(std::move(transport)),
      codec_(className, [this] { return IsOpen(); }, readSelect) {
    codec_.SetTransport(io_.get());
}

TransportProtocol::~TransportProtocol() {
    ReleaseTransport();
}

int TransportProtocol::NullArgument(const char* name) const {
    MX_LOG_AS(Method(name).c_str(), "argument is null.\n");
    return -1;
}

void TransportProtocol::ReleaseTransport() {
    codec_.SetTransport(nullptr);
    io_.reset();
}

// --- group 2: settings with sub-commands ---------------------------------------------------------

int TransportProtocol::SetThreshold(uint16_t value) {
    MX_LOG_AS(Method("SetThreshold").c_str(), "%d\n", value);
    const uint32_t scaled = uint32_t{value} * 10;
    if (scaled > 0xFFFF) {
        MX_LOG_AS(Method("SetThreshold").c_str(), "threshold:%d does not fit 16 bits when scaled.\n", value);
        return -1;
    }
    uint8_t payload[2];
    wire::put16(payload, static_cast<uint16_t>(scaled));
    return codec_.Set(Command::Threshold, payload, sizeof payload);
}

int TransportProtocol::GetThreshold(uint16_t* value) {
    uint8_t reply[kBlock];
    if (value == nullptr) return NullArgument("GetThreshold");
    const int rc = codec_.Get(Command::Threshold, reply, sizeof reply);
    if (rc == 0) *value = wire::get16(reply + 1);
    return rc;
}

int TransportProtocol::SetConfidenceBit(uint8_t bits) {
    MX_LOG_AS(Method("SetConfidenceBit").c_str(), "SetConfidenceBit\n");
    return codec_.Set(Command::ConfidenceBit, &bits, 1);
}

int TransportProtocol::GetConfidenceBit(uint8_t* bits) {
    uint8_t reply[kBlock];
    if (bits == nullptr) return NullArgument("GetConfidenceBit");
    const int rc = codec_.Get(Command::ConfidenceBit, reply, sizeof reply);
    if (rc == 0) *bits = reply[1];
    return rc;
}

int TransportProtocol::SetConfidenceWhich(uint8_t which) {
    return codec_.Set(Command::ConfidenceWhich, &which, 1);
}

int TransportProtocol::GetConfidenceWhich(uint8_t* which) {
    uint8_t reply[kBlock];
    if (which == nullptr) return NullArgument("GetConfidenceWhich");
    const int rc = codec_.Get(Command::ConfidenceWhich, reply, sizeof reply);
    if (rc == 0) *which = reply[1];
    return rc;
}

int TransportProtocol::SetSlaveModeEnabled(bool enabled) {
    const uint8_t value = enabled ? 1 : 0;
    return codec_.Set(Command::SlaveMode, &value, 1);
}

int TransportProtocol::SetAntiInterferenceEnabled(bool enabled) {
    const uint8_t value = enabled ? 1 : 0;
    return codec_.Set(Command::AntiInterference, &value, 1);
}

int TransportProtocol::SetWDRMode(MxWDROutputMode* mode) {
    if (mode == nullptr) return NullArgument("SetWDRMode");
    if (mode->totalRange == 2) {
        mode->range3 = 0;
        mode->range3Count = 0;
    }
    const uint8_t payload[7] = {uint8_t(mode->totalRange), uint8_t(mode->range1), mode->range1Count,
                                uint8_t(mode->range2),     mode->range2Count,     uint8_t(mode->range3),
                                mode->range3Count};
    return codec_.Set(Command::WDRMode, payload, sizeof payload);
}

int TransportProtocol::GetWDRMode(MxWDROutputMode* mode) {
    uint8_t r[kBlock];
    if (mode == nullptr) return NullArgument("GetWDRMode");
    const int rc = codec_.Get(Command::WDRMode, r, sizeof r);
    if (rc != 0) return rc;
    mode->totalRange = signExtend(r[1]);
    mode->range1 = signExtend(r[2]);
    mode->range1Count = r[3];
    mode->range2 = signExtend(r[4]);
    mode->range2Count = r[5];
    mode->range3 = signExtend(r[6]);
    mode->range3Count = r[7];
    return 0;
}

int TransportProtocol::SetMeasuringStatus(const MeasuringStatusRequest& request) {
    if (request.value > 1) MX_LOG_AS(Method("SetMeasuringStatus").c_str(), "SetMeasuringStatus para wrong\n");
    const uint8_t payload[2] = {request.item, request.value};
    return codec_.Set(Command::MeasuringStatus, payload, sizeof payload);
}

int TransportProtocol::GetMeasuringStatus(MeasuringStatusAnswer* answer) {
    uint8_t r[kBlock];
    if (answer == nullptr) return NullArgument("GetMeasuringStatus");
    const int rc = codec_.Get(Command::MeasuringStatus, r, sizeof r);
    if (rc != 0) return rc;
    answer->flags[0] = r[1] & 1;
    for (int i = 0; i < 8; ++i)
        answer->flags[1 + i] = (r[2] >> i) & 1;
    answer->flags[9] = r[3] & 1;
    return 0;
}

// --- group 4: registers ----------------------------------------------------------------------

int TransportProtocol::SetRegVal(const uint16_t* addresses, const uint16_t* values, uint8_t count) {
    if (count > 0 && (addresses == nullptr || values == nullptr)) return NullArgument("SetRegVal");
    if (count > kMaxSetRegisters) {
        MX_LOG_AS(Method("SetRegVal").c_str(), "count:%d is above %d.\n", count, kMaxSetRegisters);
        return -1;
    }
    uint8_t payload[kBlock] = {count};
    for (int i = 0; i < count; ++i) {
        wire::put16(payload + 1 + 4 * i, addresses[i]);
        wire::put16(payload + 3 + 4 * i, values[i]);
    }
    return codec_.Set(Command::RegVal, payload, 1 + 4 * std::size_t{count});
}

int TransportProtocol::GetRegVal(const uint16_t* addresses, uint16_t* values, uint8_t count) {
    if (count > 0 && (addresses == nullptr || values == nullptr)) return NullArgument("GetRegVal");
    if (count > kMaxGetRegisters) {
        MX_LOG_AS(Method("GetRegVal").c_str(), "count:%d is above %d.\n", count, kMaxGetRegisters);
        return -1;
    }
    uint8_t select[kBlock] = {count};
    for (int i = 0; i < count; ++i)
        wire::put16(select + 1 + 2 * i, addresses[i]);
    Args args;
    args.select = select;
    args.selectSize = 1 + 2 * std::size_t{count};
    args.selectLength = args.replyLength = 2 + 2 * std::size_t{count};
    uint8_t reply[kBlock];
    const int rc = codec_.Get(Command::RegVal, reply, sizeof reply, args);
    if (rc != 0) return rc;
    for (int i = 0; i < count; ++i)
        values[i] = wire::get16(reply + 2 + 2 * i);
    return 0;
}

// --- group 5: IR S2, GMM --------------------------------------------------------------------

int TransportProtocol::SetIRS2Enable(IRS2Switch value) {
    CommandCodec::SetArgs args;
    args.alternate = value.selector == 1;
    return codec_.Set(Command::IRS2Enable, &value.enable, 1, args);
}

int TransportProtocol::SetGMMGain(MxGMMGain gain) {
    const uint16_t g = gain.gain;
    MX_LOG_AS(Method("SetGMMGain").c_str(), "%d\n", g);
    uint8_t payload[2];
    wire::put16(payload, g);
    CommandCodec::SetArgs args;
    args.alternate = gain.option == 1;
    return codec_.Set(Command::GMMGain, payload, sizeof payload, args);
}

int TransportProtocol::SetGMM(const GmmRecord& record) {
    return codec_.Set(Command::GMM, record.data, sizeof record.data);
}

int TransportProtocol::GetGMM(GmmReply* reply) {
    uint8_t r[kBlock];
    if (reply == nullptr) return NullArgument("GetGMM");
    const int rc = codec_.Get(Command::GMM, r, sizeof r);
    if (rc == 0) std::memcpy(reply->data, r, sizeof reply->data);
    return rc;
}

// --- group 6: measuring range ------------------------------------------------------------------

namespace {
void rangeToBytes(const MxMeasuringRange& range, uint8_t* out) {
    out[0] = range.rangeGroup;
    for (int i = 0; i < 3; ++i) {
        wire::put16(out + 1 + 2 * i, range.maxDepth[i]);
        wire::put16(out + 7 + 2 * i, range.effectiveMaxDepth[i]);
        wire::put16(out + 13 + 2 * i, range.effectiveMinDepth[i]);
    }
}

void rangeFromBytes(const uint8_t* in, MxMeasuringRange* range) {
    range->rangeGroup = in[0];
    for (int i = 0; i < 3; ++i) {
        range->maxDepth[i] = wire::get16(in + 1 + 2 * i);
        range->effectiveMaxDepth[i] = wire::get16(in + 7 + 2 * i);
        range->effectiveMinDepth[i] = wire::get16(in + 13 + 2 * i);
    }
}
}  // namespace

#define MX_LOG_RANGE(name, r)                                                                            \
    MX_LOG_AS(Method(name).c_str(),                                                                      \
              "mode:%d depthMax:(%d, %d, %d) near:(%d, %d) mid:(%d, %d) far:(%d, %d)\n", (r).rangeGroup, \
              (r).maxDepth[0], (r).maxDepth[1], (r).maxDepth[2], (r).effectiveMinDepth[0],               \
              (r).effectiveMaxDepth[0], (r).effectiveMinDepth[1], (r).effectiveMaxDepth[1],              \
              (r).effectiveMinDepth[2], (r).effectiveMaxDepth[2])

int TransportProtocol::SetMeasuringRange(const MxMeasuringRange* range) {
    if (range == nullptr) return NullArgument("SetMeasuringRange");
    MX_LOG_RANGE("SetMeasuringRange", *range);
    uint8_t payload[sizeof(MxMeasuringRange)];
    rangeToBytes(*range, payload);
    return codec_.Set(Command::MeasuringRange, payload, sizeof payload);
}

int TransportProtocol::GetMeasuringRange(MxMeasuringRange* range) {
    if (range == nullptr) return NullArgument("GetMeasuringRange");
    Args args;
    args.selector0 = range->rangeGroup;
    uint8_t reply[kBlock];
    const int rc = codec_.Get(Command::MeasuringRange, reply, sizeof reply, args);
    if (rc != 0) return rc;
    rangeFromBytes(reply, range);
    MX_LOG_RANGE("GetMeasuringRange", *range);
    return 0;
}

// --- groups 7 to 13: single values ---------------------------------------------------------------

int TransportProtocol::SetDataMode(uint8_t mode) {
    MX_LOG_AS(Method("SetDataMode").c_str(), "%d\n", mode);
    return codec_.Set(Command::DataMode, &mode, 1);
}

int TransportProtocol::GetDataMode(uint8_t* mode) {
    uint8_t r[kBlock];
    if (mode == nullptr) return NullArgument("GetDataMode");
    const int rc = codec_.Get(Command::DataMode, r, sizeof r);
    if (rc == 0) *mode = r[0];
    return rc;
}

int TransportProtocol::GetDepthMode(uint8_t* mode) {
    uint8_t r[kBlock];
    if (mode == nullptr) return NullArgument("GetDepthMode");
    const int rc = codec_.Get(Command::DepthMode, r, sizeof r);
    if (rc == 0) *mode = r[0];
    return rc;
}

int TransportProtocol::SetDepthRange(int32_t range) {
    MX_LOG_AS(Method("SetDepthRange").c_str(), "%d\n", range);
    const uint8_t value = static_cast<uint8_t>(range);
    return codec_.Set(Command::DepthRange, &value, 1);
}

int TransportProtocol::GetDepthRange(int32_t* range) {
    uint8_t r[kBlock];
    if (range == nullptr) return NullArgument("GetDepthRange");
    const int rc = codec_.Get(Command::DepthRange, r, sizeof r);
    if (rc == 0) *range = signExtend(r[0]);
    return rc;
}

int TransportProtocol::SetPulseCount(PulseCountRecord record) {
    const uint16_t count = record.pulseCount;
    MX_LOG_AS(Method("SetPulseCount").c_str(), "%d\n", count);
    uint8_t payload[sizeof record];
    wire::put16(payload, count);
    std::memcpy(payload + 2, record.extra, sizeof record.extra);
    return codec_.Set(Command::PulseCount, payload, sizeof payload);
}

int TransportProtocol::GetPulseCount(PulseCountReply* reply) {
    uint8_t r[kBlock];
    if (reply == nullptr) return NullArgument("GetPulseCount");
    const int rc = codec_.Get(Command::PulseCount, r, sizeof r);
    if (rc == 0) std::memcpy(reply->data, r, sizeof reply->data);
    return rc;
}

int TransportProtocol::SetLDEnable(uint16_t value) {
    uint8_t payload[2];
    wire::put16(payload, value);
    return codec_.Set(Command::LDEnable, payload, sizeof payload);
}

int TransportProtocol::GetLDEnable(uint16_t* value) {
    uint8_t r[kBlock];
    if (value == nullptr) return NullArgument("GetLDEnable");
    const int rc = codec_.Get(Command::LDEnable, r, sizeof r);
    if (rc == 0) *value = wire::get16(r);
    return rc;
}

int TransportProtocol::SetISAEnable(uint8_t value) {
    return codec_.Set(Command::ISAEnable, &value, 1);
}

int TransportProtocol::GetISAEnable(uint8_t* value) {
    uint8_t r[kBlock];
    if (value == nullptr) return NullArgument("GetISAEnable");
    const int rc = codec_.Get(Command::ISAEnable, r, sizeof r);
    if (rc == 0) *value = r[0];
    return rc;
}

int TransportProtocol::SetTALEnable(uint16_t value) {
    uint8_t payload[2];
    wire::put16(payload, value);
    return codec_.Set(Command::TALEnable, payload, sizeof payload);
}

int TransportProtocol::GetTALEnable(uint16_t* value) {
    uint8_t r[kBlock];
    if (value == nullptr) return NullArgument("GetTALEnable");
    const int rc = codec_.Get(Command::TALEnable, r, sizeof r);
    if (rc == 0) *value = wire::get16(r);
    return rc;
}

// --- groups 14 and 15: HTP and offsets ------------------------------------------------------------

int TransportProtocol::SetHTP(const HtpRecord* record) {
    if (record == nullptr) return NullArgument("SetHTP");
    return codec_.Set(Command::HTP, reinterpret_cast<const uint8_t*>(record), sizeof *record);
}

int TransportProtocol::GetHTP(HtpRecord* record) {
    if (record == nullptr) return NullArgument("GetHTP");
    Args args;
    args.selector0 = record->selector;
    // A transport whose reads carry bytes sends the whole record.
    args.select = reinterpret_cast<const uint8_t*>(record);
    args.selectSize = sizeof *record;
    uint8_t r[kBlock];
    const int rc = codec_.Get(Command::HTP, r, sizeof r, args);
    if (rc == 0) std::memcpy(record, r, sizeof *record);
    return rc;
}

namespace {
constexpr std::size_t kOffsetPart = 48;
constexpr std::size_t kOffsetBlock = 54;
}  // namespace

int TransportProtocol::SetOffSet(const OffsetRecord* record) {
    if (record == nullptr) return NullArgument("SetOffSet");
    for (int part = 0; part < 2; ++part) {
        uint8_t payload[kOffsetBlock] = {record->selector0, record->selector1, uint8_t(part), 0};
        std::memcpy(payload + 4, record->data + part * kOffsetPart, kOffsetPart);
        if (part == 1) wire::put16(payload + 52, record->finalValue);
        CommandCodec::SetArgs args;
        args.part = part;  // the row has no sub-command: the part only tells the first transfer
        const int rc = codec_.Set(Command::OffSet, payload, sizeof payload, args);
        if (rc != 0) return rc;
    }
    return 0;
}

int TransportProtocol::GetOffSet(OffsetRecord* record) {
    if (record == nullptr) return NullArgument("GetOffSet");
    uint8_t data[2 * kOffsetPart];
    uint16_t finalValue = 0;
    for (int part = 0; part < 2; ++part) {
        Args args;
        args.part = part;
        args.selector0 = record->selector0;
        args.selector2 = record->selector1;
        uint8_t r[kBlock];
        const int rc = codec_.Get(Command::OffSet, r, sizeof r, args);
        if (rc != 0) return rc;
        std::memcpy(data + part * kOffsetPart, r + 4, kOffsetPart);
        if (part == 1) finalValue = wire::get16(r + 52);
    }
    std::memcpy(record->data, data, sizeof data);
    record->finalValue = finalValue;
    return 0;
}

// --- group 16: calibration --------------------------------------------------------------------

namespace {
// The row of a sensor's intrinsics or distortion; false for another sensor number.
bool lensRow(int32_t lens, Command depth, Command colour, Command* row) {
    if (lens == kLensDepth) *row = depth;
    if (lens == kLensColour) *row = colour;
    return lens == kLensDepth || lens == kLensColour;
}
}  // namespace

void TransportProtocol::LogMatrix(const char* name, int32_t lens, const double* m) {
    MX_LOG_AS(Method(name).c_str(),
              "lens:%d %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f\n", lens, m[0], m[1],
              m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// Split values: the first transfer carries elements 0-3, the second the rest; nine-element
// matrices leave eight zero bytes at the end of the first.
int TransportProtocol::SetSplit(Command command, const double* values, int valueCount) {
    const CommandRow& row = commandRow(command);
    for (int part = 0; part < row.parts; ++part) {
        uint8_t payload[kBlock] = {};
        const int first = part * kSplitElements;
        const int n =
            row.parts == 1 ? valueCount : (part == 0 ? kSplitElements : valueCount - kSplitElements);
        for (int i = 0; i < n; ++i)
            wire::putValue(payload + 8 * i, values[first + i]);
        CommandCodec::SetArgs args;
        args.part = part;
        const int rc = codec_.Set(command, payload, row.setLength - 1u, args);
        if (rc != 0) return rc;
    }
    return 0;
}

int TransportProtocol::GetSplit(Command command, double* values, int valueCount) {
    const CommandRow& row = commandRow(command);
    double read[9] = {};
    for (int part = 0; part < row.parts; ++part) {
        Args args;
        args.part = part;
        uint8_t r[kBlock];
        const int rc = codec_.Get(command, r, sizeof r, args);
        if (rc != 0) return rc;
        const int first = part * kSplitElements;
        const int n =
            row.parts == 1 ? valueCount : (part == 0 ? kSplitElements : valueCount - kSplitElements);
        for (int i = 0; i < n; ++i)
            read[first + i] = wire::getValue<double>(r + 1 + 8 * i);
    }
    std::copy(read, read + valueCount, values);
    return 0;
}

int TransportProtocol::SetCameraIntrinsic(int32_t lens, const Matrix3x3* matrix) {
    Command row;
    if (!lensRow(lens, Command::IntrinsicDepth, Command::IntrinsicColour, &row)) {
        MX_LOG_AS(Method("SetCameraIntrinsic").c_str(), "cameraType:%d is invaild\n", lens);
        return -1;
    }
    if (matrix == nullptr) return NullArgument("SetCameraIntrinsic");
    LogMatrix("SetCameraIntrinsic", lens, matrix->m);
    return SetSplit(row, matrix->m, 9);
}

int TransportProtocol::GetCameraIntrinsic(int32_t lens, Matrix3x3* matrix) {
    Command row;
    if (!lensRow(lens, Command::IntrinsicDepth, Command::IntrinsicColour, &row)) {
        MX_LOG_AS(Method("GetCameraIntrinsic").c_str(), "cameraType:%d is invaild\n", lens);
        return -1;
    }
    if (matrix == nullptr) return NullArgument("GetCameraIntrinsic");
    return GetSplit(row, matrix->m, 9);
}

int TransportProtocol::SetCameraDistortion(int32_t lens, const DistortionCoefficients* coefficients) {
    Command row;
    if (!lensRow(lens, Command::DistortionDepth, Command::DistortionColour, &row)) {
        MX_LOG_AS(Method("SetCameraDistortion").c_str(), "cameraType:%d is invaild\n", lens);
        MX_LOG_AS(Method("SetCameraDistortion").c_str(), "is failed.\n");
        return -1;
    }
    if (coefficients == nullptr) return NullArgument("SetCameraDistortion");
    return SetSplit(row, coefficients->c, 8);
}

int TransportProtocol::GetCameraDistortion(int32_t lens, DistortionCoefficients* coefficients) {
    Command row;
    if (!lensRow(lens, Command::DistortionDepth, Command::DistortionColour, &row)) {
        MX_LOG_AS(Method("GetCameraDistortion").c_str(), "cameraType:%d is invaild\n", lens);
        return -1;
    }
    if (coefficients == nullptr) return NullArgument("GetCameraDistortion");
    return GetSplit(row, coefficients->c, 8);
}

int TransportProtocol::SetCameraRotation(const Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("SetCameraRotation");
    LogMatrix("SetCameraRotation", kLensDepth, matrix->m);
    return SetSplit(Command::Rotation, matrix->m, 9);
}

int TransportProtocol::GetCameraRotation(Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("GetCameraRotation");
    const int rc = GetSplit(Command::Rotation, matrix->m, 9);
    if (rc == 0) LogMatrix("GetCameraRotation", kLensDepth, matrix->m);
    return rc;
}

int TransportProtocol::SetCameraTransfer(const TransferVector* vector) {
    if (vector == nullptr) return NullArgument("SetCameraTransfer");
    MX_LOG_AS(Method("SetCameraTransfer").c_str(), "Transfer:%08.6f %08.6f %08.6f\n", vector->t[0],
              vector->t[1], vector->t[2]);
    return SetSplit(Command::Transfer, vector->t, 3);
}

int TransportProtocol::GetCameraTransfer(TransferVector* vector) {
    if (vector == nullptr) return NullArgument("GetCameraTransfer");
    return GetSplit(Command::Transfer, vector->t, 3);
}

int TransportProtocol::SetCameraE(const Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("SetCameraE");
    LogMatrix("SetCameraE", kLensDepth, matrix->m);
    return SetSplit(Command::CameraE, matrix->m, 9);
}

int TransportProtocol::GetCameraE(Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("GetCameraE");
    const int rc = GetSplit(Command::CameraE, matrix->m, 9);
    if (rc == 0) LogMatrix("GetCameraE", kLensDepth, matrix->m);
    return rc;
}

int TransportProtocol::SetCameraF(const Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("SetCameraF");
    LogMatrix("SetCameraF", kLensDepth, matrix->m);
    return SetSplit(Command::CameraF, matrix->m, 9);
}

int TransportProtocol::GetCameraF(Matrix3x3* matrix) {
    if (matrix == nullptr) return NullArgument("GetCameraF");
    const int rc = GetSplit(Command::CameraF, matrix->m, 9);
    if (rc == 0) LogMatrix("GetCameraF", kLensDepth, matrix->m);
    return rc;
}

// --- group 18: work mode ------------------------------------------------------------------------

int TransportProtocol::SetLowPowerModeEnabled(bool enabled) {
    WorkModeRecord record{};
    const int rc = GetWorkMode(&record);
    if (rc != 0) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    record.workMode = 0x20;
    record.switches[2] = enabled ? 0 : 1;
    record.switches[3] = enabled ? 0 : 1;
    return SetWorkMode(record);
}

int TransportProtocol::SetWorkMode(WorkModeRecord record) {
    uint8_t payload[6] = {record.workMode};
    for (int i = 0; i < 4; ++i)
        payload[1 + i] = record.switches[i] != 0 ? 1 : 0;
    return codec_.Set(Command::WorkMode, payload, sizeof payload);
}

int TransportProtocol::GetWorkMode(WorkModeRecord* record) {
    uint8_t r[kBlock];
    if (record == nullptr) return NullArgument("GetWorkMode");
    const int rc = codec_.Get(Command::WorkMode, r, sizeof r);
    if (rc == 0) std::memcpy(record, r, sizeof *record);
    return rc;
}

// --- group 19: identity -----------------------------------------------------------------------

int TransportProtocol::SetIdentity(Command command, const uint8_t* bytes, int32_t size) {
    const char* name = commandRow(command).setName;
    if (size < 0 || size + 1 > int32_t(kBlock) || (bytes == nullptr && size > 0)) {
        MX_LOG_AS(Method(name).c_str(), "size:%d does not fit the %zu-byte block.\n", size, kBlock);
        return -1;
    }
    return codec_.Set(command, bytes, std::size_t(size));
}

// Reads at most 63 bytes (what one block answers) into the caller's zeroed buffer. reply
// receives the read block.
int TransportProtocol::GetIdentity(Command command, uint8_t* bytes, int32_t size, uint8_t* reply) {
    if (bytes == nullptr || size <= 0) return NullArgument(commandRow(command).getName);
    std::memset(bytes, 0, std::size_t(size));
    const std::size_t n = std::min<std::size_t>(std::size_t(size), kBlock - 1);
    Args args;
    args.selectLength = args.replyLength = n + 1;
    std::memset(reply, 0, kBlock);
    const int rc = codec_.Get(command, reply, kBlock, args);
    return rc;
}

int TransportProtocol::SetPCBA(const uint8_t* bytes, int32_t size) {
    return SetIdentity(Command::PCBA, bytes, size);
}

int TransportProtocol::GetPCBA(uint8_t* bytes, int32_t size) {
    uint8_t r[kBlock];
    const int rc = GetIdentity(Command::PCBA, bytes, size, r);
    if (rc == 0) std::memcpy(bytes, r + 1, std::min<std::size_t>(std::size_t(size), kBlock - 1));
    return rc;
}

int TransportProtocol::SetSN(const uint8_t* bytes, int32_t size) {
    return SetIdentity(Command::SN, bytes, size);
}

int TransportProtocol::GetSN(uint8_t* bytes, int32_t size) {
    uint8_t r[kBlock];
    const int rc = GetIdentity(Command::SN, bytes, size, r);
    if (rc != 0) return rc;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), kBlock - 1);
    std::memcpy(bytes, r + 1, n);
    MX_LOG_AS(Method("GetSN").c_str(), "sn:%.*s.\n", int(strnlen(reinterpret_cast<char*>(bytes), n)),
              reinterpret_cast<char*>(bytes));
    return 0;
}

int TransportProtocol::GetFWVer(uint8_t* text, int32_t size) {
    uint8_t r[kBlock];
    const int rc = GetIdentity(Command::FWVer, text, size, r);
    if (text == nullptr || size <= 0) return rc;
    // The answer's bytes are handed out also when the read failed (the buffer then holds zeros).
    const std::size_t n = std::min<std::size_t>(std::size_t(size), kBlock - 1);
    std::memcpy(text, r + 1, n);
    MX_LOG_AS(Method("GetFWVer").c_str(), "fwVer:%.*s\n", int(strnlen(reinterpret_cast<char*>(text), n)),
              reinterpret_cast<char*>(text));
    return rc;
}

int TransportProtocol::GetHWVer(uint8_t* text, int32_t size) {
    uint8_t r[kBlock];
    const int rc = GetIdentity(Command::HWVer, text, size, r);
    if (text == nullptr || size <= 0) return rc;
    std::memcpy(text, r + 1, std::min<std::size_t>(std::size_t(size), kBlock - 1));
    return rc;
}

int TransportProtocol::GetFlashType(uint8_t* text, int32_t size) {
    uint8_t r[kBlock];
    const int rc = GetIdentity(Command::FlashType, text, size, r);
    if (rc != 0) return rc;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), kBlock - 1);
    if (r[0] == commandRow(Command::FlashType).getSub && r[1] == 0) {
        static const char kNor[] = "nor";
        std::memcpy(text, kNor, std::min(std::size_t(size), sizeof kNor));
        text[size - 1] = 0;
    } else {
        std::memcpy(text, r + 1, n);
    }
    return 0;
}

// --- group 20: inertial unit -------------------------------------------------------------------

int TransportProtocol::SetImu(Command command, const uint8_t* bytes, std::size_t size) {
    return codec_.Set(command, bytes, size);
}

int TransportProtocol::GetImu(Command command, uint8_t* bytes, std::size_t size, const uint8_t* select,
                              std::size_t selectSize) {
    Args args;
    args.select = select;
    args.selectSize = selectSize;
    uint8_t r[kBlock];
    const int rc = codec_.Get(command, r, sizeof r, args);
    if (rc == 0) std::memcpy(bytes, r + 1, size);
    return rc;
}

namespace {
void packFloats(const float* values, int count, uint8_t* out) {
    for (int i = 0; i < count; ++i)
        wire::putValue(out + 4 * i, values[i]);
}
void unpackFloats(const uint8_t* in, int count, float* values) {
    for (int i = 0; i < count; ++i)
        values[i] = wire::getValue<float>(in + 4 * i);
}
}  // namespace

#define MX_LOG_SENSITIVITY(name, v)                                                                     \
    MX_LOG_AS(Method(name).c_str(), "%08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f %08.6f\n", \
              double((v)[0]), double((v)[1]), double((v)[2]), double((v)[3]), double((v)[4]),           \
              double((v)[5]), double((v)[6]), double((v)[7]), double((v)[8]))
#define MX_LOG_OFFSET(name, o)                                                                          \
    MX_LOG_AS(Method(name).c_str(), "offset:%d %d %d %08.6f %08.6f %08.6f\n", (o).head[0], (o).head[1], \
              (o).head[2], double(wire::getValue<float>(reinterpret_cast<const uint8_t*>(&(o)) + 3)),   \
              double(wire::getValue<float>(reinterpret_cast<const uint8_t*>(&(o)) + 7)),                \
              double(wire::getValue<float>(reinterpret_cast<const uint8_t*>(&(o)) + 11)))
#define MX_LOG_TEMPS(name, t)                                                                           \
    MX_LOG_AS(Method(name).c_str(), "offset:%d %d %d %d %d %d %d %d %d %d %d\n", (t).values[0],         \
              (t).values[1], (t).values[2], (t).values[3], (t).values[4], (t).values[5], (t).values[6], \
              (t).values[7], (t).values[8], (t).values[9], (t).values[10])

namespace {
float sensitivityAt(const ImuSensitivity& s, int i) {
    return wire::getValue<float>(reinterpret_cast<const uint8_t*>(&s) + 4 * i);
}
}  // namespace

int TransportProtocol::SetACCSensitivity(const ImuSensitivity* value) {
    if (value == nullptr) return NullArgument("SetACCSensitivity");
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = sensitivityAt(*value, i);
    MX_LOG_SENSITIVITY("SetACCSensitivity", v);
    uint8_t payload[36];
    packFloats(v, 9, payload);
    return SetImu(Command::ACCSensitivity, payload, sizeof payload);
}

int TransportProtocol::GetACCSensitivity(ImuSensitivity* value) {
    if (value == nullptr) return NullArgument("GetACCSensitivity");
    uint8_t bytes[36];
    const uint8_t select[] = {uint8_t(commandRow(Command::ACCSensitivity).setSub)};
    const int rc = GetImu(Command::ACCSensitivity, bytes, sizeof bytes, select, sizeof select);
    if (rc != 0) return rc;
    float v[9];
    unpackFloats(bytes, 9, v);
    std::memcpy(value, bytes, sizeof bytes);
    MX_LOG_SENSITIVITY("GetACCSensitivity", v);
    return 0;
}

int TransportProtocol::SetACCOffset(const ImuOffset* value) {
    if (value == nullptr) return NullArgument("SetACCOffset");
    MX_LOG_OFFSET("SetACCOffset", *value);
    return SetImu(Command::ACCOffset, reinterpret_cast<const uint8_t*>(value), sizeof *value);
}

int TransportProtocol::GetACCOffset(ImuOffset* value) {
    if (value == nullptr) return NullArgument("GetACCOffset");
    const uint8_t select[] = {uint8_t(commandRow(Command::ACCOffset).setSub), value->head[1]};
    const int rc =
        GetImu(Command::ACCOffset, reinterpret_cast<uint8_t*>(value), sizeof *value, select, sizeof select);
    if (rc == 0) MX_LOG_OFFSET("GetACCOffset", *value);
    return rc;
}

int TransportProtocol::SetACCOffsetTemp(const ImuOffsetTemp* value) {
    if (value == nullptr) return NullArgument("SetACCOffsetTemp");
    MX_LOG_TEMPS("SetACCOffsetTemp", *value);
    return SetImu(Command::ACCOffsetTemp, value->values, sizeof value->values);
}

int TransportProtocol::GetACCOffsetTemp(ImuOffsetTemp* value) {
    if (value == nullptr) return NullArgument("GetACCOffsetTemp");
    const uint8_t select[] = {uint8_t(commandRow(Command::ACCOffsetTemp).setSub)};
    const int rc = GetImu(Command::ACCOffsetTemp, value->values, sizeof value->values, select, sizeof select);
    if (rc == 0) MX_LOG_TEMPS("GetACCOffsetTemp", *value);
    return rc;
}

int TransportProtocol::SetGyroSensitivity(const ImuSensitivity* value) {
    if (value == nullptr) return NullArgument("SetGyroSensitivity");
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = sensitivityAt(*value, i);
    MX_LOG_SENSITIVITY("SetGyroSensitivity", v);
    uint8_t payload[36];
    packFloats(v, 9, payload);
    return SetImu(Command::GyroSensitivity, payload, sizeof payload);
}

int TransportProtocol::GetGyroSensitivity(ImuSensitivity* value) {
    if (value == nullptr) return NullArgument("GetGyroSensitivity");
    uint8_t bytes[36];
    const uint8_t select[] = {uint8_t(commandRow(Command::GyroSensitivity).setSub)};
    const int rc = GetImu(Command::GyroSensitivity, bytes, sizeof bytes, select, sizeof select);
    if (rc != 0) return rc;
    float v[9];
    unpackFloats(bytes, 9, v);
    std::memcpy(value, bytes, sizeof bytes);
    MX_LOG_SENSITIVITY("GetGyroSensitivity", v);
    return 0;
}

int TransportProtocol::SetGyroOffset(const ImuOffset* value) {
    if (value == nullptr) return NullArgument("SetGyroOffset");
    MX_LOG_OFFSET("SetGyroOffset", *value);
    return SetImu(Command::GyroOffset, reinterpret_cast<const uint8_t*>(value), sizeof *value);
}

int TransportProtocol::GetGyroOffset(ImuOffset* value) {
    if (value == nullptr) return NullArgument("GetGyroOffset");
    const uint8_t select[] = {uint8_t(commandRow(Command::GyroOffset).setSub), value->head[1]};
    const int rc =
        GetImu(Command::GyroOffset, reinterpret_cast<uint8_t*>(value), sizeof *value, select, sizeof select);
    if (rc == 0) MX_LOG_OFFSET("GetGyroOffset", *value);
    return rc;
}

int TransportProtocol::SetGyroOffsetTemp(const ImuOffsetTemp* value) {
    if (value == nullptr) return NullArgument("SetGyroOffsetTemp");
    MX_LOG_TEMPS("SetGyroOffsetTemp", *value);
    return SetImu(Command::GyroOffsetTemp, value->values, sizeof value->values);
}

int TransportProtocol::GetGyroOffsetTemp(ImuOffsetTemp* value) {
    if (value == nullptr) return NullArgument("GetGyroOffsetTemp");
    const uint8_t select[] = {uint8_t(commandRow(Command::GyroOffsetTemp).setSub)};
    const int rc =
        GetImu(Command::GyroOffsetTemp, value->values, sizeof value->values, select, sizeof select);
    if (rc == 0) MX_LOG_TEMPS("GetGyroOffsetTemp", *value);
    return rc;
}

int TransportProtocol::SetImuDataMode(uint8_t mode) {
    MX_LOG_AS(Method("SetImuDataMode").c_str(), "datamode:%d\n", mode);
    return codec_.Set(Command::ImuDataMode, &mode, 1);
}

int TransportProtocol::Reserved77(int32_t) {
    return 0;
}

// --- group 21: lens -------------------------------------------------------------------------------

int TransportProtocol::SetLens(LensRecord* record) {
    if (record == nullptr) return NullArgument("SetLens");
    if (record->height == 480) record->height = 360;
    const uint16_t width = record->width;
    const uint16_t height = record->height;
    MX_LOG_AS(Method("SetLens").c_str(), "info LensConfig(type:%d state:%d fps:%d h:%d w:%d encodeType:%d)\n",
              record->type, record->state, record->fps, height, width, record->encodeType);
    uint8_t payload[sizeof *record] = {record->type, record->state};
    wire::put16(payload + 2, width);
    wire::put16(payload + 4, height);
    payload[6] = record->fps;
    payload[7] = record->encodeType;
    return codec_.Set(Command::Lens, payload, sizeof payload);
}

int TransportProtocol::GetLens(LensRecord* record) {
    if (record == nullptr) return NullArgument("GetLens");
    if (record->type >= 0x10) {
        MX_LOG_AS(Method("GetLens").c_str(), "type:%d is invalid.\n", record->type);
        return -1;
    }
    Args args;
    args.part = record->type;
    uint8_t r[kBlock];
    const int rc = codec_.Get(Command::Lens, r, sizeof r, args);
    if (rc != 0) return rc;
    record->type = r[0];
    record->state = r[1];
    record->width = wire::get16(r + 2);
    record->height = wire::get16(r + 4);
    record->fps = r[6];
    record->encodeType = r[7];
    return 0;
}

// --- group 22: plane correction block transfer ------------------------------------------------------

namespace {
constexpr std::size_t kPlaneChunk = 56;
}

int TransportProtocol::SetPlaneCorrectionParam(uint16_t value, const uint32_t* words, uint32_t count) {
    const std::string method = Method("SetPlaneCorrectionParam");
    if (count == 0 || count > kMaxPlaneWords) {
        MX_LOG_AS(method.c_str(), "length:%u\n", count);
        return 1;
    }
    if (words == nullptr) return NullArgument("SetPlaneCorrectionParam");
    const uint32_t total = 4 * count;
    const uint32_t blocks = total / kPlaneChunk + 1;
    MX_LOG_AS(method.c_str(), "length:%u  split_num %u\n", count, blocks);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    CommandCodec::SetArgs quiet;
    quiet.quiet = true;

    uint8_t header[kBlock] = {};
    header[4] = 1;
    wire::put32(header + 9, total);
    wire::put16(header + 13, value);
    int rc = codec_.Set(Command::PlaneCorrection, header, sizeof header, quiet);
    if (rc != 0) {
        MX_LOG_AS(method.c_str(), "is failed. index %d\n", 0);
        return rc;
    }
    for (uint32_t index = 1; index <= blocks; ++index) {
        const std::size_t offset = std::size_t(index - 1) * kPlaneChunk;
        const std::size_t n = std::min<std::size_t>(kPlaneChunk, total - offset);
        if (n == 0) break;
        uint8_t block[kBlock] = {};
        wire::put32(block, index);
        std::memcpy(block + 4, bytes + offset, n);
        rc = codec_.Set(Command::PlaneCorrection, block, sizeof block, quiet);
        if (rc != 0) {
            MX_LOG_AS(method.c_str(), "is failed. index %u\n", index);
            return rc;
        }
    }
    return 0;
}

int TransportProtocol::GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity,
                                               int32_t* count) {
    const std::string method = Method("GetPlaneCorrectionParam");
    if (value == nullptr || count == nullptr || (words == nullptr && capacity > 0))
        return NullArgument("GetPlaneCorrectionParam");
    Args args;
    args.quiet = true;
    const uint8_t zeros[kBlock] = {};
    args.select = zeros;
    args.selectSize = sizeof zeros;
    uint8_t r[kBlock];
    int rc = codec_.Get(Command::PlaneCorrection, r, sizeof r, args);
    if (rc != 0 || r[0] != 0) {
        MX_LOG_AS(method.c_str(), "is failed. index %d\n", 0);
        return rc != 0 ? rc : -1;
    }
    const uint32_t total = wire::get32(r + 9);
    if (total < 4 || total > kMaxPlaneTotal) {
        // Nothing is filled: a success here would hand the caller an empty table as the camera's.
        MX_LOG_AS(method.c_str(), "length:%u\n", total / 4);
        return -1;
    }
    *count = int32_t(total / 4);
    if (capacity < *count) return 0;
    *value = wire::get16(r + 13);
    // Whole words only: the caller's buffer holds count words.
    const std::size_t room = std::size_t(*count) * 4;
    auto* out = reinterpret_cast<uint8_t*>(words);
    const uint32_t blocks = total / kPlaneChunk + 1;
    for (uint32_t index = 1; index <= blocks; ++index) {
        const std::size_t offset = std::size_t(index - 1) * kPlaneChunk;
        const std::size_t n = std::min<std::size_t>(kPlaneChunk, total - offset);
        if (n == 0) break;
        uint8_t request[kBlock] = {};
        wire::put32(request + 5, index);
        args.select = request;
        rc = codec_.Get(Command::PlaneCorrection, r, sizeof r, args);
        if (rc != 0 || r[0] != uint8_t(index)) {
            MX_LOG_AS(method.c_str(), "is failed. index %u\n", index);
            return rc != 0 ? rc : -1;
        }
        if (offset < room) std::memcpy(out + offset, r + 4, std::min(n, room - offset));
    }
    return 0;
}

int TransportProtocol::SetConnectStatus(int32_t connected) {
    if (io_) io_->SetConnectStatus(connected != 0 ? 1 : 0);
    return 0;
}

int TransportProtocol::GetRangeOffset(RangeOffsetRecord* record) {
    if (record == nullptr) return NullArgument("GetRangeOffset");
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    Args args;
    args.selector0 = bytes[0];
    uint8_t r[kBlock];
    const int rc = Codec().Get(Command::RangeOffset, r, sizeof r, args);
    if (rc != 0) return rc;
    bytes[0] = r[0];
    std::memcpy(bytes + 1, r + 4, 18);
    return 0;
}

int TransportProtocol::SetModeList(Command command, uint8_t kind, const uint8_t* record) {
    if (record == nullptr) return NullArgument(commandRow(command).setName);
    const uint8_t count = record[1];
    if (count > kMaxModeListEntries) {
        MX_LOG_AS(Method(commandRow(command).setName).c_str(), "count:%d is above %d.\n", count,
                  kMaxModeListEntries);
        return -1;
    }
    uint8_t payload[kBlock - 1] = {record[0], kind, count};
    std::memcpy(payload + 3, record + 2, count);
    return Codec().Set(command, payload, sizeof payload);
}

int TransportProtocol::GetModeList(Command command, uint8_t kind, uint8_t* record, int32_t room) {
    if (record == nullptr) return NullArgument(commandRow(command).getName);
    const std::string method = Method(commandRow(command).getName);
    if (room < int32_t(sizeof(ModeListHead))) {
        MX_LOG_AS(method.c_str(), "record of %d bytes is too small.\n", room);
        return -1;
    }
    const uint8_t select[] = {record[0], kind};
    Args args;
    args.select = select;
    args.selectSize = sizeof select;
    // A network camera's read after the selecting write starts from zeros.
    args.zeroRead = codec_.NetworkRules();
    uint8_t r[kBlock];
    const int rc = Codec().Get(command, r, sizeof r, args);
    if (rc != 0) return rc;
    if (r[0] != kListReply) {
        MX_LOG_AS(method.c_str(), "is failed.\n");
        return -1;
    }
    const int count = r[3];
    // The count comes from the camera: bounded by the block and by the caller's record.
    if (count > kMaxModeListEntries || 2 + count > room) {
        MX_LOG_AS(method.c_str(), "count:%d does not fit (block %d, record %d bytes).\n", count,
                  kMaxModeListEntries, room);
        return -1;
    }
    record[1] = uint8_t(count);
    std::memcpy(record + 2, r + 4, std::size_t(count));
    return 0;
}

int TransportProtocol::SetOutModeList(const uint8_t* record) {
    return SetModeList(Command::OutModeList, 0, record);
}

int TransportProtocol::GetOutModeList(uint8_t* record, int32_t room) {
    return GetModeList(Command::OutModeList, 0, record, room);
}

int TransportProtocol::SetDepthRangeList(const uint8_t* record) {
    return SetModeList(Command::DepthRangeList, 1, record);
}

int TransportProtocol::GetDepthRangeList(uint8_t* record, int32_t room) {
    return GetModeList(Command::DepthRangeList, 1, record, room);
}

int TransportProtocol::SetTalDelay(const TalDelayRecord* record) {
    if (record == nullptr) return NullArgument("SetTalDelay");
    return Codec().Set(Command::TalDelay, reinterpret_cast<const uint8_t*>(record), sizeof *record);
}
