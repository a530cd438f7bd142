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
