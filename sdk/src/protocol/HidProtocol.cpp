/*
 * Implements a camera's HID interface on top of TransportProtocol: a HIDIO transport exists only
 * for USB sessions, and only a successful OpenDevice marks the protocol open. Each operation packs
 * its values into a payload that Codec().Set or Codec().Get carries under a Command row. With
 * ReadSelect::Inline, gets pass their selector bytes in GetArgs and unpack the answer from a
 * kBlock-sized buffer at fixed offsets. Stream calls succeed without doing anything.
 */
#include "HidProtocol.h"

#include <cstring>

#include "DspRows.h"
#include "ProtocolLog.h"
#include "device/types.h"
#include "host/ByteOrder.h"
#include "host/UsbBus.h"
#include "platforms/HIDIO.h"

namespace {

using Args = CommandCodec::GetArgs;
// DataModeRecord and dspSetRequest each write 64 bytes into a buffer of this size, so kBlock must
// not be smaller than 64.
constexpr std::size_t kBlock = CommandCodec::kBlock;

std::unique_ptr<IO> hidTransportFor(const SessionInfo* session) {
    // Any other link type, or no session, leaves the protocol without a transport, so OpenDevice
    // returns -1 and ReadData reports a null argument.
    if (session != nullptr && session->linkType == kLinkUsb) return std::make_unique<HIDIO>();
    return nullptr;
}

// Sub-commands of group 21 {3, what, ...}.
constexpr uint8_t kRgbWeightMatrix = 1;
constexpr uint8_t kRgbAec = 2;
constexpr uint8_t kRgbExposure = 3;

// Rizaro modes travel as mode - 99 in one byte.
constexpr int32_t kRizaroBase = 99;

}  // namespace

HidProtocol::HidProtocol(SessionInfo* session) : HidProtocol(session, hidTransportFor(session)) {}

// ReadSelect::Inline makes the codec put a get's selector bytes into the read request itself.
HidProtocol::HidProtocol(SessionInfo* session, std::unique_ptr<IO> transport)
    : TransportProtocol("HidProtocol", session, std::move(transport), CommandCodec::ReadSelect::Inline) {}

HidProtocol::~HidProtocol() {
    ReleaseTransport();
}

int HidProtocol::OpenDevice() {
    if (Transport() == nullptr || Session() == nullptr) {
        MX_LOG("no transport.\n");
        return -1;
    }
    HidOpenArgument argument;
    argument.vid = Session()->usb.vid;
    argument.pid = Session()->usb.pid;
    // The HID interface of the same device as the session's video interface, when it has one.
    const std::string path(Session()->usb.devicePath,
                           strnlen(Session()->usb.devicePath, kDevicePathCapacity));
    // strnlen bounds the path by kDevicePathCapacity, so a field with no terminator is not read
    // past its end; the serial found from that path picks the matching HID device.
    argument.serial = host::usbSerialOf(path);
    const int rc = Transport()->OpenDevice(argument);
    // A failed open leaves the open state unchanged.
    if (rc == 0) SetOpen(true);
    return rc;
}

int HidProtocol::CloseDevice() {
    // Marked closed before the transport closes; the result is 0 even without a transport.
    SetOpen(false);
    if (Transport() != nullptr) Transport()->CloseDevice();
    return 0;
}

// The HID interface carries no stream, so starting and stopping succeed without a request.
int HidProtocol::StartStream() {
    return 0;
}

int HidProtocol::StopStream() {
    return 0;
}

int HidProtocol::ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    if (Transport() == nullptr) return NullArgument("ReadData");
    return Transport()->ReadData(buffer, capacity, size);
}

// --- data mode --------------------------------------------------------------------------------

bool HidProtocol::DataModeRecord(uint8_t mode, uint8_t out[64]) {
    // length counts the leading bytes of bytes that belong to the record: 9 for modes 0 and 1, 11
    // for modes 2 and 10.
    struct Row {
        uint8_t mode;
        uint8_t length;
        uint8_t bytes[11];
    };
    static constexpr Row kRows[] = {
        {0, 9, {0x00, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x01, 0x01, 0x0F}},
        {1, 9, {0x01, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x01, 0x01, 0x0F}},
        {2, 11, {0x02, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F}},
        {10, 11, {0x03, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F}},
    };
    for (const Row& row : kRows) {
        if (row.mode != mode) continue;
        // Zeroing all 64 bytes first leaves every byte past length at zero: mode 2 copies 11
        // bytes, and bytes 11 to 63 stay 0. On a miss out is left untouched.
        std::memset(out, 0, 64);
        std::memcpy(out, row.bytes, row.length);
        return true;
    }
    return false;
}

int HidProtocol::SetDataMode(uint8_t mode) {
    MX_LOG("%d\n", mode);
    uint8_t record[kBlock];
    if (!DataModeRecord(mode, record)) {
        // A zero record would put the camera in no known mode.
        MX_LOG("dataMode:%d has no record: not sent.\n", mode);
        return -1;
    }
    return Codec().Set(Command::HidDataMode, record, sizeof record);
}

// --- colour sensor ----------------------------------------------------------------------------

int HidProtocol::SetRgbExplosureTimeAndGain(float exposureTime, float gain) {
    // Byte 0 is the sub-command, bytes 1-4 the exposure time and bytes 5-8 the gain, each a float
    // written by wire::putValue.
    uint8_t payload[9] = {kRgbExposure};
    wire::putValue(payload + 1, exposureTime);
    wire::putValue(payload + 5, gain);
    return Codec().Set(Command::RgbExposure, payload, sizeof payload);
}

int HidProtocol::GetRgbExplosureTimeAndGain(float* exposureTime, float* gain) {
    if (exposureTime == nullptr || gain == nullptr) return NullArgument("GetRgbExplosureTimeAndGain");
    const uint8_t select[] = {kRgbExposure};
    Args args;
    args.select = select;
    args.selectSize = sizeof select;
    uint8_t r[kBlock];
    // The reply holds the two floats one byte further on than the set wrote them, at offsets 2 and
    // 6.
    const int rc = Codec().Get(Command::RgbExposure, r, sizeof r, args);
    if (rc != 0) return rc;
    *exposureTime = wire::getValue<float>(r + 2);
    *gain = wire::getValue<float>(r + 6);
    return 0;
}

int HidProtocol::SetRgbAecEnabled(bool enabled) {
    // The camera's switch is "manual exposure": 0 lets it expose automatically.
    const uint8_t payload[] = {kRgbAec, uint8_t(enabled ? 0 : 1)};
    // enabled true sends {2, 0}, false sends {2, 1}.
    return Codec().Set(Command::RgbAec, payload, sizeof payload);
}

int HidProtocol::SetDeviceRgbWeightMatrix(const uint8_t* bytes, int32_t count) {
    // count runs from 0 to kMaxWeightMatrix (59); a negative count is refused before it could
    // become a huge size_t.
    if (count < 0 || count > kMaxWeightMatrix) {
        MX_LOG("count:%d does not fit a report (at most %d).\n", count, kMaxWeightMatrix);
        return -1;
    }
    if (bytes == nullptr && count > 0) return NullArgument("SetDeviceRgbWeightMatrix");
    uint8_t payload[kBlock] = {kRgbWeightMatrix};
    if (count > 0) std::memcpy(payload + 1, bytes, std::size_t(count));
    // Sends the sub byte plus count bytes, 60 for a full matrix; the bytes after them stay zero
    // from the initializer.
    return Codec().Set(Command::RgbWeightMatrix, payload, 1 + std::size_t(count));
}

// --- properties -------------------------------------------------------------------------------

int HidProtocol::SetProperty(uint32_t id, const void* value, int32_t) {
    // Only the DSP status property is served; any other id gives -255, and extra is ignored.
    if (id != kPropDspStatus) return -255;
    return SetDspStatus(static_cast<const DspStatusRecord*>(value));
}

int HidProtocol::GetProperty(uint32_t id, void* value, int32_t*) {
    if (id != kPropDspStatus) return -255;
    return GetDspStatus(static_cast<DspStatusRecord*>(value));
}

int HidProtocol::SetDspStatus(const DspStatusRecord* record) {
    if (record == nullptr) return NullArgument("SetDspStatus");
    MX_LOG("option:%d  DSPConfig:%d  enable:%d\n", record->option, record->dspConfig, record->enable);
    uint8_t payload[kBlock];
    // An unknown dspConfig still sends option followed by zeros.
    dspSetRequest(record->option, record->dspConfig, record->enable, payload);
    return Codec().Set(Command::DspStatus, payload, sizeof payload);
}

int HidProtocol::GetDspStatus(DspStatusRecord*) {
    // Sends nothing and always returns -255.
    MX_LOG("is failed.\n");
    return -255;
}

// --- upgrade and reboot -----------------------------------------------------------------------

int HidProtocol::GetUpgradeIsSupported(uint8_t* supported) {
    if (supported == nullptr) return NullArgument("GetUpgradeIsSupported");
    const uint8_t select[] = {1};
    Args args;
    args.select = select;
    args.selectSize = sizeof select;
    uint8_t r[kBlock];
    const int rc = Codec().Get(Command::UpgradeSupported, r, sizeof r, args);
    // supported is written only on success, from reply byte 2.
    if (rc == 0) *supported = r[2];
    return rc;
}

int HidProtocol::SetUpgradeState(UpgradeStateRecord state) {
    MX_LOG("param:%d 0x%0x %d\n", state.state, static_cast<unsigned>(state.value1), state.value2);
    // state is truncated to one byte; value1 and value2 follow as 32-bit fields at offsets 1 and
    // 5, in wire::put32's byte order.
    uint8_t payload[9] = {static_cast<uint8_t>(state.state)};
    wire::put32(payload + 1, static_cast<uint32_t>(state.value1));
    wire::put32(payload + 5, static_cast<uint32_t>(state.value2));
    return Codec().Set(Command::UpgradeState, payload, sizeof payload);
}

int HidProtocol::GetUpgradeState(UpgradeStateRecord* state) {
    if (state == nullptr) return NullArgument("GetUpgradeState");
    uint8_t r[kBlock];
    const int rc = Codec().Get(Command::UpgradeState, r, sizeof r);
    if (rc != 0) return rc;
    state->state = r[1];
    state->value1 = r[2];
    state->value2 = r[3];
    return 0;
}

int HidProtocol::RebootCamera() {
    // No payload: the Reboot row's set is its sub-command alone, length 1.
    return Codec().Set(Command::Reboot, nullptr, 0);
}

// --- data mode of the composite model ---------------------------------------------------------------

int HidProtocol::SetRizaroMode(int32_t mode) {
    const std::string method = Method("SetRizaroMode");
    // Only modes 100 to 354 pass, so that mode - 99 fits 1 to 255; for example, 101 goes out as
    // the byte 2.
    if (mode <= kRizaroBase || mode > kRizaroBase + 0xFF) {
        MX_LOG_AS(method.c_str(), "mode:%d does not fit the request.\n", mode);
        return -1;
    }
    const uint8_t payload[] = {static_cast<uint8_t>(mode - kRizaroBase)};
    CommandCodec::SetArgs args;
    args.quiet = true;
    const int rc = Codec().Set(Command::RizaroMode, payload, sizeof payload, args);
    MX_LOG_AS(method.c_str(), "%d ret %d  m_bDeviceSync %d\n", mode, rc, deviceSync_.load());
    if (rc != 0) MX_LOG_AS(method.c_str(), "is failed.\n");
    return rc;
}

int HidProtocol::GetRizaroMode(int32_t* mode) {
    if (mode == nullptr) return NullArgument("GetRizaroMode");
    const uint8_t select[] = {0};
    Args args;
    args.select = select;
    args.selectSize = sizeof select;
    uint8_t r[kBlock];
    // A reply byte 1 of 1 reads back as mode 100.
    const int rc = Codec().Get(Command::RizaroMode, r, sizeof r, args);
    if (rc != 0) return rc;
    *mode = r[1] + kRizaroBase;
    MX_LOG_AS(Method("GetRizaroMode").c_str(), "Mode:%d\n", *mode);
    return 0;
}
