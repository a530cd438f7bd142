/*
 * Drives a network camera over a SocketCtl. The constructors build the socket from the session's
 * network address, or take a given one, and hand it to the TransportProtocol base as its owned
 * transport. A typed pointer to it is kept for the calls that go straight to the socket.
 * Streaming, the data mode, the identity texts, the upgrade flag, the range offset, the TAL delay
 * and the heartbeat are sent as command rows through the base's codec. SetProperty and GetProperty
 * map the protocol property ids onto these operations and answer -255 for any other id.
 * StartStream and StopStream return -1 unless OpenDevice has succeeded and no CloseDevice
 * followed.
 */
#include "SocketProtocol.h"

#include <algorithm>
#include <cstring>

#include "ProtocolLog.h"
#include "device/types.h"
#include "host/ByteOrder.h"

namespace {

using Args = CommandCodec::GetArgs;
constexpr std::size_t kBlock = CommandCodec::kBlock;
// The data-mode request is one mode-code byte followed by the ten bytes of one of the two tails in
// dataModeRequest.
constexpr std::size_t kDataModeRequest = 11;

const uint8_t kNoAddress[4] = {};

// Without a session the socket gets an all-zero address and port 0 for both channels, so the
// protocol can still be constructed.
std::unique_ptr<SocketCtl> socketFor(const SessionInfo* session, const SocketCtl::Timing& timing) {
    if (session == nullptr) return std::make_unique<SocketCtl>(kNoAddress, 0, 0, timing);
    return std::make_unique<SocketCtl>(session->network.ip, session->network.cmdPort,
                                       session->network.dataPort, timing);
}

// The first bytes of the data-mode request; the rest of the 64-byte record stays zero.
bool dataModeRequest(uint8_t mode, uint8_t* out) {
    static const uint8_t kOneFrequency[] = {0x80, 0x02, 0xE0, 0x01, 0x0F, 0x01, 0x01, 0x0F, 0x00, 0x00};
    static const uint8_t kTwoFrequencies[] = {0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F};
    uint8_t code = 0;
    const uint8_t* tail = kOneFrequency;
    // Modes 0, 1 and 11 to 13 send their own number with the one-frequency tail. Mode 2 sends code
    // 2 and mode 10 sends code 3, both with the two-frequency tail. For example, mode 10 gives
    // byte 0 = 3 followed by the ten bytes of kTwoFrequencies.
    switch (mode) {
        case 0:
        case 1:
            code = mode;
            break;
        case 2:
            code = 2;
            tail = kTwoFrequencies;
            break;
        case 10:
            code = 3;
            tail = kTwoFrequencies;
            break;
        case 11:
        case 12:
        case 13:
            code = mode;
            break;
        // Any other mode leaves all eleven request bytes zero and reports false.
        default:
            std::memset(out, 0, kDataModeRequest);
            return false;
    }
    out[0] = code;
    std::memcpy(out + 1, tail, kDataModeRequest - 1);
    return true;
}

}  // namespace

SocketProtocol::SocketProtocol(SessionInfo* session) : SocketProtocol(session, SocketCtl::Timing{}) {}

SocketProtocol::SocketProtocol(SessionInfo* session, SocketCtl::Timing timing)
    : SocketProtocol(session, socketFor(session, timing)) {}

// The base takes ownership of the socket. socket_ is only a typed view of Transport(), valid while
// the base holds that transport, and must not be deleted through this pointer.
SocketProtocol::SocketProtocol(SessionInfo* session, std::unique_ptr<SocketCtl> socket)
    : TransportProtocol("SocketProtocol", session, std::move(socket)),
      socket_(static_cast<SocketCtl*>(Transport())) {
    UseNetworkRules();
    MX_LOG_AS("SocketProtocol::SocketProtocol", "\n");
}

SocketProtocol::~SocketProtocol() {
    // The protocol is marked closed before the socket closes, and then the base releases the
    // transport. socket_ is cleared afterwards because it pointed at what the base released.
    SetOpen(false);
    if (socket_ != nullptr) socket_->closeDevice();
    ReleaseTransport();
    socket_ = nullptr;
    MX_LOG_AS("SocketProtocol::~SocketProtocol", "\n");
}

bool SocketProtocol::CheckOpenFor(const char* name) const {
    if (IsOpen()) return true;
    MX_LOG_AS(Method(name).c_str(), "device is not opened.\n");
    return false;
}

int SocketProtocol::OpenDevice() {
    const int rc = socket_->openDevice();
    // Only a zero result marks the protocol open; any other code is returned unchanged and does
    // not mark it open.
    if (rc == 0) SetOpen(true);
    return rc;
}

// Closing reports 0 whatever the socket does.
int SocketProtocol::CloseDevice() {
    SetOpen(false);
    socket_->closeDevice();
    return 0;
}

int SocketProtocol::StartStream() {
    if (!CheckOpenFor("StartStream")) return -1;
    const uint8_t on = 1;
    // Streaming is the Stream row set with one byte: 1 to start, 0 to stop.
    return Codec().Set(Command::Stream, &on, 1);
}

int SocketProtocol::StopStream() {
    if (!CheckOpenFor("StopStream")) return -1;
    const uint8_t off = 0;
    return Codec().Set(Command::Stream, &off, 1);
}

int SocketProtocol::ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    uint32_t length = 0;
    const int rc = socket_->ReadData(buffer, capacity, &length);
    // A socket result of 1 reports the length read; any other result reports size 0. Negative
    // results become -1, while 0 and other non-negative results return 0.
    if (size != nullptr) *size = rc == 1 ? length : 0;
    return rc < 0 ? -1 : 0;
}

int SocketProtocol::SetDataMode(uint8_t mode) {
    MX_LOG_AS(Method("SetDataMode").c_str(), "%d\n", mode);
    uint8_t request[kDataModeRequest];
    dataModeRequest(mode, request);
    CommandCodec::SetArgs args;
    // The set carries all eleven request bytes, including for a mode that produced zeros.
    args.length = sizeof request;
    return Codec().Set(Command::DataMode, request, sizeof request, args);
}

int SocketProtocol::GetDataMode(uint8_t* mode) {
    // The base reads the mode. The value is logged whenever a mode pointer was given, even if the
    // read failed.
    const int rc = TransportProtocol::GetDataMode(mode);
    if (mode != nullptr) MX_LOG_AS(Method("GetDataMode").c_str(), " %d\n", *mode);
    return rc;
}

// A camera the device manager found lost answers no more commands, though its connection may
// still carry them.
int SocketProtocol::SetConnectStatus(int32_t connected) {
    // Any nonzero value is passed on as 1.
    socket_->SetConnectStatus(connected != 0 ? 1 : 0);
    return 0;
}

// --- protocol properties ---------------------------------------------------------------------------

namespace {
// Only the five identity-text ids reach here; kPropSubnetMask is handled by the default branch.
Command textCommand(uint32_t id) {
    switch (id) {
        case SocketProtocol::kPropDeviceSN:
            return Command::DeviceSN;
        case SocketProtocol::kPropMACAddr:
            return Command::DeviceMACAddr;
        case SocketProtocol::kPropSoftVer:
            return Command::DeviceSoftVer;
        case SocketProtocol::kPropIPAddr:
            return Command::DeviceIPAddr;
        default:
            return Command::DeviceSubnetMask;
    }
}
}  // namespace

int SocketProtocol::SetProperty(uint32_t id, const void* value, int32_t extra) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    switch (id) {
        case kPropUpgradeFlag:
            return SetDeviceUpgradeFlag();
        case kPropDeviceSN:
        case kPropMACAddr:
        case kPropSoftVer:
        case kPropIPAddr:
        case kPropSubnetMask:
            return SetDeviceText(textCommand(id), bytes, extra);
        case kPropRangeOffset:
            return SetRangeOffset(static_cast<const RangeOffsetRecord*>(value));
        case kPropOutModeList:
            return SetOutModeList(bytes);
        case kPropDepthRangeList:
            return SetDepthRangeList(bytes);
        case kPropTalDelay:
            return SetTalDelay(static_cast<const TalDelayRecord*>(value));
        // Ids this protocol does not carry give -255.
        default:
            return -255;
    }
}

int SocketProtocol::GetProperty(uint32_t id, void* value, int32_t* size) {
    auto* bytes = static_cast<uint8_t*>(value);
    // With no size pointer the room is 0. The text and mode-list readers then see a zero-length
    // buffer, while the range offset and TAL delay skip their size check.
    const int32_t room = size != nullptr ? *size : 0;
    switch (id) {
        case kPropHeartBeat:
            return GetHeartBeat();
        case kPropUpgradeFlag:
            return GetDeviceUpgradeFlag(bytes, room);
        case kPropDeviceSN:
        case kPropMACAddr:
        case kPropSoftVer:
        case kPropIPAddr:
        case kPropSubnetMask:
            return GetDeviceText(textCommand(id), bytes, room);
        case kPropRangeOffset: {
            int rc = -1;
            // A too-small buffer fails with -1 but still gets the record size written back, so the
            // caller learns it needs sizeof(RangeOffsetRecord), 19 bytes.
            if (size == nullptr || room >= int32_t(sizeof(RangeOffsetRecord)))
                rc = GetRangeOffset(static_cast<RangeOffsetRecord*>(value));
            else
                MX_LOG_AS(Method("GetRangeOffset").c_str(), "record of %d bytes is too small.\n", room);
            if (size != nullptr) *size = sizeof(RangeOffsetRecord);
            return rc;
        }
        case kPropOutModeList:
            return GetOutModeList(bytes, room);
        case kPropDepthRangeList:
            return GetDepthRangeList(bytes, room);
        case kPropTalDelay:
            // Unlike the range offset, a too-small TAL delay buffer leaves *size unchanged.
            if (size != nullptr && room < int32_t(sizeof(TalDelayRecord))) {
                MX_LOG_AS(Method("GetTalDelay").c_str(), "record of %d bytes is too small.\n", room);
                return -1;
            }
            return GetTalDelay(static_cast<TalDelayRecord*>(value));
        default:
            return -255;
    }
}

// Range offset: {mode, 0, 2, 0, the nine values}; the get selects with {mode, 2, 0}.
int SocketProtocol::SetRangeOffset(const RangeOffsetRecord* record) {
    if (record == nullptr) return NullArgument("SetRangeOffset");
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    // The nine values sit at record bytes 1, 3, 5 and so on up to 17. The log shows values 2, 5
    // and 8 as the range, and value pairs 0-1, 3-4 and 6-7 as near, mid and far.
    MX_LOG_AS(Method("SetRangeOffset").c_str(),
              "mode:%d range:(%d, %d, %d) near:(%d, %d) mid:(%d, %d) far:(%d, %d)\n", bytes[0],
              wire::get16(bytes + 5), wire::get16(bytes + 11), wire::get16(bytes + 17),
              wire::get16(bytes + 1), wire::get16(bytes + 3), wire::get16(bytes + 7), wire::get16(bytes + 9),
              wire::get16(bytes + 13), wire::get16(bytes + 15));
    // The 54-byte payload is the four head bytes, then the 18 value bytes at 4 to 21, then 32 zero
    // bytes.
    uint8_t payload[54] = {bytes[0], 0, 2, 0};
    std::memcpy(payload + 4, bytes + 1, 18);
    return Codec().Set(Command::RangeOffset, payload, sizeof payload);
}

int SocketProtocol::GetTalDelay(TalDelayRecord* record) {
    if (record == nullptr) return NullArgument("GetTalDelay");
    uint8_t r[kBlock];
    // Only the reply's first 11 bytes are copied, and only on success; on failure the record is
    // untouched.
    const int rc = Codec().Get(Command::TalDelay, r, sizeof r);
    if (rc == 0) std::memcpy(record, r, sizeof *record);
    return rc;
}

int SocketProtocol::SetDeviceUpgradeFlag() {
    // The client address text is sent without a terminator, its length being the string's size.
    const std::string address = socket_->ClientAddress();
    return Codec().Set(Command::DeviceUpgradeFlag, reinterpret_cast<const uint8_t*>(address.data()),
                       address.size());
}

int SocketProtocol::GetDeviceUpgradeFlag(uint8_t* buffer, int32_t size) {
    return GetDeviceText(Command::DeviceUpgradeFlag, buffer, size);
}

int SocketProtocol::SetDeviceText(Command command, const uint8_t* buffer, int32_t size) {
    const char* name = commandRow(command).setName;
    // A zero size with a null buffer is accepted and sends an empty text. A negative size, or one
    // above kMaxIdentityText, is refused before sending.
    if (size < 0 || size > kMaxIdentityText || (buffer == nullptr && size > 0)) {
        MX_LOG_AS(Method(name).c_str(), "size:%d is not 0 to %d.\n", size, kMaxIdentityText);
        return -1;
    }
    return Codec().Set(command, buffer, std::size_t(size));
}

int SocketProtocol::GetDeviceText(Command command, uint8_t* buffer, int32_t size) {
    const char* name = commandRow(command).getName;
    // A null buffer or a size of 0 or less is refused before anything is sent.
    if (buffer == nullptr || size <= 0) return NullArgument(name);
    // The camera's text is one block; a larger buffer keeps its tail.
    const std::size_t n = std::min<std::size_t>(std::size_t(size), std::size_t(kMaxIdentityText));
    Args args;
    // Reply byte 0 is skipped, so one more byte is read than is copied. For size 10, 11 bytes are
    // read and reply bytes 1 to 10 land in the buffer.
    args.replyLength = n + 1;
    uint8_t r[kBlock];
    const int rc = Codec().Get(command, r, sizeof r, args);
    if (rc != 0) return rc;
    std::memcpy(buffer, r + 1, n);
    return 0;
}

int SocketProtocol::GetHeartBeat() {
    // The reply lands in a copy: the recorded address stays as it was.
    const std::string address = socket_->ClientAddress();
    // With no client address there is nothing to select with, so no request is made and -1 is
    // returned.
    if (address.empty()) return -1;
    Args args;
    args.select = reinterpret_cast<const uint8_t*>(address.data());
    args.selectSize = address.size();
    // The address selects the read and its length is the expected reply length. The reply is
    // discarded; only the codec's result is returned.
    args.replyLength = address.size();
    args.quiet = true;
    args.probe = true;
    uint8_t r[kBlock];
    return Codec().Get(Command::HeartBeat, r, sizeof r, args);
}
