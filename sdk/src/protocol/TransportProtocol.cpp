/*
 * Implements the ownership of TransportProtocol's transport and its settings, register, IR S2 and
 * GMM operations. Each operation first checks its output pointers. It then packs the arguments
 * into a byte payload, as single bytes or with wire::put16, and hands it to codec_'s Set or Get
 * for one command. Values are read back from the reply block, where most replies of these groups
 * carry the value from byte 1 on. codec_ keeps a plain pointer to the IO that io_ owns, and
 * ReleaseTransport clears that pointer before freeing the IO. Failures return the codec's code, or
 * -1 after a log line for null arguments and out-of-range values.
 */
#include "TransportProtocol.h"

#include <cstring>

#include "ProtocolLog.h"
#include "TransportParts.h"
#include "host/ByteOrder.h"

using namespace transport_parts;

// Members are initialized in declaration order (session_, io_, codec_), so io_ already holds the
// transport when the body passes its raw pointer to the codec. The lambda captures this, so the
// codec reaches IsOpen through this object and must not outlive it.
TransportProtocol::TransportProtocol(const char* className, SessionInfo* session,
                                     std::unique_ptr<IO> transport, CommandCodec::ReadSelect readSelect)
    : session_(session),
      io_(std::move(transport)),
      codec_(className, [this] { return IsOpen(); }, readSelect) {
    codec_.SetTransport(io_.get());
}

TransportProtocol::~TransportProtocol() {
    // Detaching first means the codec holds no pointer to the freed IO while the remaining members
    // are destroyed.
    ReleaseTransport();
}

int TransportProtocol::NullArgument(const char* name) const {
    MX_LOG_AS(Method(name).c_str(), "argument is null.\n");
    return -1;
}

void TransportProtocol::ReleaseTransport() {
    // Order matters: the codec's pointer is cleared before io_ frees the transport. A second call
    // finds io_ already empty, and reset on an empty unique_ptr does nothing.
    codec_.SetTransport(nullptr);
    io_.reset();
}

// --- group 2: settings with sub-commands ---------------------------------------------------------

int TransportProtocol::SetThreshold(uint16_t value) {
    MX_LOG_AS(Method("SetThreshold").c_str(), "%d\n", value);
    // Widened to 32 bits so the product cannot wrap: 6553 becomes 65530 and is sent, while 6554
    // becomes 65540 and is refused with -1.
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
    // The 16 bits from reply byte 1 are handed out as read; no division by SetThreshold's factor
    // of 10 happens here.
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
    // Single-byte answers of this group sit at byte 1, after the reply's first byte.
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
    // With two ranges the third slot is zeroed in the caller's struct itself, so the caller sees
    // the change. Each range is cut to one byte, and the counts go as they are.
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
    // Range bytes are sign-extended, so 0xFF reads back as -1; the counts stay unsigned.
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
    // An out-of-range value is only logged; the request is still sent unchanged.
    if (request.value > 1) MX_LOG_AS(Method("SetMeasuringStatus").c_str(), "SetMeasuringStatus para wrong\n");
    const uint8_t payload[2] = {request.item, request.value};
    return codec_.Set(Command::MeasuringStatus, payload, sizeof payload);
}

int TransportProtocol::GetMeasuringStatus(MeasuringStatusAnswer* answer) {
    uint8_t r[kBlock];
    if (answer == nullptr) return NullArgument("GetMeasuringStatus");
    const int rc = codec_.Get(Command::MeasuringStatus, r, sizeof r);
    if (rc != 0) return rc;
    // Ten flags come from three bytes: bit 0 of byte 1, the eight bits of byte 2 from the least
    // significant up, and bit 0 of byte 3. Example: byte 2 of 0x05 sets flags[1] and flags[3] and
    // clears flags[2] and flags[4] to flags[8].
    answer->flags[0] = r[1] & 1;
    for (int i = 0; i < 8; ++i)
        answer->flags[1 + i] = (r[2] >> i) & 1;
    answer->flags[9] = r[3] & 1;
    return 0;
}

// --- group 4: registers ----------------------------------------------------------------------

int TransportProtocol::SetRegVal(const uint16_t* addresses, const uint16_t* values, uint8_t count) {
    // Null arrays are accepted only with count 0, which sends just the count byte.
    if (count > 0 && (addresses == nullptr || values == nullptr)) return NullArgument("SetRegVal");
    if (count > kMaxSetRegisters) {
        MX_LOG_AS(Method("SetRegVal").c_str(), "count:%d is above %d.\n", count, kMaxSetRegisters);
        return -1;
    }
    // Layout: the count, then a 16-bit address and a 16-bit value for each register. Count 2 sends
    // 1 + 8 = 9 bytes. The rest of the block is zero from the initializer and is not sent.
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
    // The select carries the count and the addresses at 2 bytes each. Count 3 gives a 7-byte
    // select and asks for 8 bytes back: two leading bytes plus three 16-bit values.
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
    // Values start at reply byte 2, one 16-bit value per address in the order asked.
    for (int i = 0; i < count; ++i)
        values[i] = wire::get16(reply + 2 + 2 * i);
    return 0;
}

// --- group 5: IR S2, GMM --------------------------------------------------------------------

int TransportProtocol::SetIRS2Enable(IRS2Switch value) {
    CommandCodec::SetArgs args;
    // Selector 1 picks the codec's alternate form of the command; any other selector uses the
    // default form.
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
    // The head of the block, first byte included, is copied raw.
    if (rc == 0) std::memcpy(reply->data, r, sizeof reply->data);
    return rc;
}

int TransportProtocol::SetConnectStatus(int32_t connected) {
    // Without a transport the call does nothing and still returns 0. Nonzero inputs are sent as 1.
    if (io_) io_->SetConnectStatus(connected != 0 ? 1 : 0);
    return 0;
}
