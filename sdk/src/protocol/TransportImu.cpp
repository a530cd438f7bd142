// The inertial unit's calibration and data mode (group 20) of TransportProtocol.
#include "TransportProtocol.h"

#include <algorithm>
#include <cstring>

#include "ProtocolLog.h"
#include "TransportParts.h"
#include "host/ByteOrder.h"

using namespace transport_parts;

// --- group 20: inertial unit -------------------------------------------------------------------

int TransportProtocol::SetImu(Command command, const uint8_t* bytes, std::size_t size) {
    // Sends the bytes as they are; each caller has already laid them out in wire order.
    return codec_.Set(command, bytes, size);
}

int TransportProtocol::GetImu(Command command, uint8_t* bytes, std::size_t size, const uint8_t* select,
                              std::size_t selectSize) {
    // select carries the bytes that pick what the camera answers: the command's set sub-code and,
    // for offsets, one byte the caller chooses.
    Args args;
    args.select = select;
    args.selectSize = selectSize;
    uint8_t r[kBlock];
    const int rc = codec_.Get(command, r, sizeof r, args);
    // Skips the reply's first byte. Callers keep size within kBlock - 1, so the copy stays inside
    // r, and bytes is left unchanged when the read fails.
    if (rc == 0) std::memcpy(bytes, r + 1, size);
    return rc;
}

namespace {
// Each float takes four bytes in the order wire::putValue writes, so value i starts at byte 4 * i;
// nine values make the 36-byte sensitivity payload.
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
// The three head bytes are printed as integers. The three floats are decoded in wire order from
// byte offsets 3, 7 and 11, right after the head.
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
// Reads the struct's bytes as wire-order floats, the same layout GetImuSensitivity stores, so
// element i is the four bytes at offset 4 * i.
float sensitivityAt(const ImuSensitivity& s, int i) {
    return wire::getValue<float>(reinterpret_cast<const uint8_t*>(&s) + 4 * i);
}
}  // namespace

int TransportProtocol::SetImuSensitivity(Command command, const char* name, const ImuSensitivity* value) {
    if (value == nullptr) return NullArgument(name);
    float v[9];
    // Decoding and re-encoding yields the struct's own bytes again; the decoded floats are needed
    // for the log line.
    for (int i = 0; i < 9; ++i)
        v[i] = sensitivityAt(*value, i);
    MX_LOG_SENSITIVITY(name, v);
    uint8_t payload[36];
    packFloats(v, 9, payload);
    return SetImu(command, payload, sizeof payload);
}

int TransportProtocol::GetImuSensitivity(Command command, const char* name, ImuSensitivity* value) {
    if (value == nullptr) return NullArgument(name);
    uint8_t bytes[36];
    // The get selects with the row's set sub-code, a single byte.
    const uint8_t select[] = {uint8_t(commandRow(command).setSub)};
    const int rc = GetImu(command, bytes, sizeof bytes, select, sizeof select);
    if (rc != 0) return rc;
    float v[9];
    unpackFloats(bytes, 9, v);
    // The struct keeps the wire bytes exactly as received. v is decoded only for logging, and
    // sensitivityAt reads the same layout back.
    std::memcpy(value, bytes, sizeof bytes);
    MX_LOG_SENSITIVITY(name, v);
    return 0;
}

int TransportProtocol::SetImuOffset(Command command, const char* name, const ImuOffset* value) {
    if (value == nullptr) return NullArgument(name);
    MX_LOG_OFFSET(name, *value);
    // The struct's bytes go out unchanged, so its memory layout must already match the wire layout
    // of head bytes followed by floats.
    return SetImu(command, reinterpret_cast<const uint8_t*>(value), sizeof *value);
}

int TransportProtocol::GetImuOffset(Command command, const char* name, ImuOffset* value) {
    if (value == nullptr) return NullArgument(name);
    // head[1] is read from the caller's struct before the transfer, so the caller sets it to pick
    // the answer. The reply then overwrites the whole struct, head included.
    const uint8_t select[] = {uint8_t(commandRow(command).setSub), value->head[1]};
    const int rc = GetImu(command, reinterpret_cast<uint8_t*>(value), sizeof *value, select, sizeof select);
    if (rc == 0) MX_LOG_OFFSET(name, *value);
    return rc;
}

int TransportProtocol::SetImuOffsetTemp(Command command, const char* name, const ImuOffsetTemp* value) {
    if (value == nullptr) return NullArgument(name);
    MX_LOG_TEMPS(name, *value);
    // Only the values array travels; other members of the struct are neither sent here nor filled
    // by the get.
    return SetImu(command, value->values, sizeof value->values);
}

int TransportProtocol::GetImuOffsetTemp(Command command, const char* name, ImuOffsetTemp* value) {
    if (value == nullptr) return NullArgument(name);
    const uint8_t select[] = {uint8_t(commandRow(command).setSub)};
    const int rc = GetImu(command, value->values, sizeof value->values, select, sizeof select);
    if (rc == 0) MX_LOG_TEMPS(name, *value);
    return rc;
}

int TransportProtocol::SetACCSensitivity(const ImuSensitivity* value) {
    return SetImuSensitivity(Command::ACCSensitivity, "SetACCSensitivity", value);
}
int TransportProtocol::GetACCSensitivity(ImuSensitivity* value) {
    return GetImuSensitivity(Command::ACCSensitivity, "GetACCSensitivity", value);
}
int TransportProtocol::SetACCOffset(const ImuOffset* value) {
    return SetImuOffset(Command::ACCOffset, "SetACCOffset", value);
}
int TransportProtocol::GetACCOffset(ImuOffset* value) {
    return GetImuOffset(Command::ACCOffset, "GetACCOffset", value);
}
int TransportProtocol::SetACCOffsetTemp(const ImuOffsetTemp* value) {
    return SetImuOffsetTemp(Command::ACCOffsetTemp, "SetACCOffsetTemp", value);
}
int TransportProtocol::GetACCOffsetTemp(ImuOffsetTemp* value) {
    return GetImuOffsetTemp(Command::ACCOffsetTemp, "GetACCOffsetTemp", value);
}
int TransportProtocol::SetGyroSensitivity(const ImuSensitivity* value) {
    return SetImuSensitivity(Command::GyroSensitivity, "SetGyroSensitivity", value);
}
int TransportProtocol::GetGyroSensitivity(ImuSensitivity* value) {
    return GetImuSensitivity(Command::GyroSensitivity, "GetGyroSensitivity", value);
}
int TransportProtocol::SetGyroOffset(const ImuOffset* value) {
    return SetImuOffset(Command::GyroOffset, "SetGyroOffset", value);
}
int TransportProtocol::GetGyroOffset(ImuOffset* value) {
    return GetImuOffset(Command::GyroOffset, "GetGyroOffset", value);
}
int TransportProtocol::SetGyroOffsetTemp(const ImuOffsetTemp* value) {
    return SetImuOffsetTemp(Command::GyroOffsetTemp, "SetGyroOffsetTemp", value);
}
int TransportProtocol::GetGyroOffsetTemp(ImuOffsetTemp* value) {
    return GetImuOffsetTemp(Command::GyroOffsetTemp, "GetGyroOffsetTemp", value);
}

int TransportProtocol::SetImuDataMode(uint8_t mode) {
    MX_LOG_AS(Method("SetImuDataMode").c_str(), "datamode:%d\n", mode);
    // One byte, logged before the transfer whether or not it succeeds.
    return codec_.Set(Command::ImuDataMode, &mode, 1);
}

int TransportProtocol::Reserved77(int32_t) {
    return 0;
}
