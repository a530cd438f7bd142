// The measuring range, data and depth modes, single-value settings (groups 6 to 13) and the
// lists of valid modes and ranges, the range offset and the TAL delay of TransportProtocol.
#include "TransportProtocol.h"

#include <algorithm>
#include <cstring>

#include "ProtocolLog.h"
#include "TransportParts.h"
#include "host/ByteOrder.h"

using namespace transport_parts;

// --- group 6: measuring range ------------------------------------------------------------------

namespace {
// Lays the range out in 19 bytes: the group byte, then the three maxDepth, effectiveMaxDepth and
// effectiveMinDepth values as 16-bit words starting at offsets 1, 7 and 13. rangeFromBytes reads
// the same layout back.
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

// Prints each min and max pair by index: near is index 0, mid is 1 and far is 2.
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
    // The caller's rangeGroup selects which range is read, so it must be set before the call. The
    // reply then overwrites the whole struct from byte 0.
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
    // Unlike group 2, these single-value replies carry the value at byte 0.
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
    // Only the low byte is sent. GetDepthRange sign-extends it, so values from -128 to 127 read
    // back unchanged: -2 goes out as 0xFE and returns as -2.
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
    // The count takes the first two bytes, and extra follows from byte 2, filling a payload of
    // sizeof record bytes.
    wire::put16(payload, count);
    std::memcpy(payload + 2, record.extra, sizeof record.extra);
    return codec_.Set(Command::PulseCount, payload, sizeof payload);
}

int TransportProtocol::GetPulseCount(PulseCountReply* reply) {
    uint8_t r[kBlock];
    if (reply == nullptr) return NullArgument("GetPulseCount");
    const int rc = codec_.Get(Command::PulseCount, r, sizeof r);
    // The head of the reply block, byte 0 included, is copied raw.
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
    // 16-bit replies of these commands start at byte 0.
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

int TransportProtocol::GetRangeOffset(RangeOffsetRecord* record) {
    if (record == nullptr) return NullArgument("GetRangeOffset");
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    Args args;
    // The record's first byte selects the offset set to read and is then replaced by the reply's
    // first byte. Reply bytes 4 to 21 fill record bytes 1 to 18; reply bytes 1 to 3 are not kept.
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
    // The record's first two bytes are the head, a selecting byte and the entry count, followed by
    // count entry bytes. The count is checked before anything is copied from the record.
    const uint8_t count = record[1];
    if (count > kMaxModeListEntries) {
        MX_LOG_AS(Method(commandRow(command).setName).c_str(), "count:%d is above %d.\n", count,
                  kMaxModeListEntries);
        return -1;
    }
    // The payload is always kBlock - 1 bytes: record[0], the kind byte that tells the two lists
    // apart, the count and the entries, with the rest left zero.
    uint8_t payload[kBlock - 1] = {record[0], kind, count};
    std::memcpy(payload + 3, record + 2, count);
    return Codec().Set(command, payload, sizeof payload);
}

int TransportProtocol::GetModeList(Command command, uint8_t kind, uint8_t* record, int32_t room) {
    if (record == nullptr) return NullArgument(commandRow(command).getName);
    const std::string method = Method(commandRow(command).getName);
    // room must at least cover the head, whose first byte selects the list and whose second
    // receives the count.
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
    // A reply whose first byte is not kListReply (4) is refused even though the transfer
    // succeeded.
    if (r[0] != kListReply) {
        MX_LOG_AS(method.c_str(), "is failed.\n");
        return -1;
    }
    // The count is at reply byte 3, and the entries start at byte 4.
    const int count = r[3];
    // The count comes from the camera: bounded by the block and by the caller's record.
    if (count > kMaxModeListEntries || 2 + count > room) {
        MX_LOG_AS(method.c_str(), "count:%d does not fit (block %d, record %d bytes).\n", count,
                  kMaxModeListEntries, room);
        return -1;
    }
    // On success only the count and the entries are written, and record[0] keeps the caller's
    // selecting byte. Example: count 5 with room 6 would need 7 bytes and is refused above.
    record[1] = uint8_t(count);
    std::memcpy(record + 2, r + 4, std::size_t(count));
    return 0;
}

int TransportProtocol::SetOutModeList(const uint8_t* record) {
    // Kind 0 names the output mode list, and kind 1 (in SetDepthRangeList) the depth range list;
    // the same byte is used for the matching get.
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
    // The struct's bytes are sent as they lie in memory, so its layout is the payload layout.
    return Codec().Set(Command::TalDelay, reinterpret_cast<const uint8_t*>(record), sizeof *record);
}
