/*
 * Adapts the command protocol of a USB camera to a video transport: the constructor picks a DXCtl
 * control object only for USB sessions of that transport kind, and every device and stream call
 * goes to that transport or fails when there is none. Opening marks the protocol open only on
 * success, and the stream start and stop refuse while it is closed, so OpenDevice must come first.
 * Protocol properties are routed by id to record-specific methods, which build fixed-size blocks
 * and send or read them through the shared command codec.
 */
#include "UvcProtocol.h"

#include <algorithm>
#include <cstring>

#include "host/ByteOrder.h"
#include "DspRows.h"
#include "ProtocolLog.h"
#include "device/types.h"
#include "platforms/DXCtl.h"

namespace {

using Args = CommandCodec::GetArgs;
constexpr std::size_t kBlock = CommandCodec::kBlock;

// Returns null for a missing session, a non-USB link or another transport kind; the protocol is
// then built without a transport and OpenDevice returns -1.
std::unique_ptr<IO> videoTransportFor(const SessionInfo* session) {
    if (session != nullptr && session->linkType == kLinkUsb &&
        session->usb.transportKind == kTransportDirectShow) {
        return std::make_unique<DXCtl>();
    }
    return nullptr;
}

}  // namespace

UvcProtocol::UvcProtocol(SessionInfo* session) : UvcProtocol(session, videoTransportFor(session)) {}

UvcProtocol::UvcProtocol(SessionInfo* session, std::unique_ptr<IO> transport)
    : TransportProtocol("UvcProtocol", session, std::move(transport)) {}

UvcProtocol::~UvcProtocol() {
    ReleaseTransport();
    MX_LOG("\n");
}

int UvcProtocol::OpenDevice() {
    if (Transport() == nullptr || Session() == nullptr) {
        MX_LOG("no transport.\n");
        return -1;
    }
    // The open record asks for 1920 by 1080 frames; the device path comes from the session's USB
    // details.
    VideoOpenRecord record;
    record.width = 1920;
    record.height = 1080;
    std::memcpy(record.devicePath, Session()->usb.devicePath, sizeof record.devicePath);
    // Forces termination so a path that fills the whole field still ends in a NUL byte.
    record.devicePath[sizeof record.devicePath - 1] = '\0';
    const int rc = Transport()->OpenDevice(record);
    // Only a successful open marks the protocol open, which StartStream and StopStream require.
    if (rc == 0) SetOpen(true);
    return rc;
}

int UvcProtocol::CloseDevice() {
    // Marks the protocol closed before closing the transport and returns 0 whatever the
    // transport's close does, so a later stream start refuses.
    SetOpen(false);
    if (Transport() != nullptr) Transport()->CloseDevice();
    return 0;
}

int UvcProtocol::StartStream() {
    if (!IsOpen()) return -1;  // a closed protocol refuses quietly
    if (Transport() == nullptr) return NullArgument("StartStream");
    return Transport()->StartStream();
}

int UvcProtocol::StopStream() {
    if (!IsOpen()) return -1;  // a closed protocol refuses quietly
    if (Transport() == nullptr) return NullArgument("StopStream");
    return Transport()->StopStream();
}

int UvcProtocol::ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    // Unlike the stream calls, reading does not check the open flag; only a missing transport
    // refuses.
    if (Transport() == nullptr) return NullArgument("ReadData");
    return Transport()->ReadData(buffer, capacity, size);
}

// --- protocol properties ---------------------------------------------------------------------------

int UvcProtocol::SetProperty(uint32_t id, const void* value, int32_t) {
    // Unknown ids give -255 before the value is checked, so a null value for an unknown id still
    // reports -255, not -1. The size argument is not used.
    const bool known = id == kPropRangeOffset || id == kPropOutModeList || id == kPropDepthRangeList ||
                       id == kPropTalDelay || id == kPropDspStatus;
    if (!known) return -255;
    if (value == nullptr) {
        MX_LOG("id:0x%08X value is null.\n", id);
        return -1;
    }
    switch (id) {
        case kPropRangeOffset:
            return SetRangeOffset(static_cast<const RangeOffsetRecord*>(value));
        case kPropOutModeList:
            return SetOutModeList(static_cast<const uint8_t*>(value));
        case kPropDepthRangeList:
            return SetDepthRangeList(static_cast<const uint8_t*>(value));
        case kPropTalDelay:
            return SetTalDelay(static_cast<const TalDelayRecord*>(value));
        default:
            // Only kPropDspStatus can reach here, since the check above admits five ids.
            return SetDspStatus(static_cast<const DspStatusRecord*>(value));
    }
}

int UvcProtocol::GetProperty(uint32_t id, void* value, int32_t* size) {
    int32_t needed = 0;
    switch (id) {
        case kPropRangeOffset:
            needed = sizeof(RangeOffsetRecord);
            break;
        case kPropOutModeList:
            needed = kOutModeListRoom;
            break;
        case kPropDepthRangeList:
            needed = kDepthRangeListRoom;
            break;
        case kPropTalDelay:
            needed = sizeof(TalDelayRecord);
            break;
        case kPropDspStatus:
            needed = sizeof(DspStatusRecord);
            break;
        default:
            return -255;
    }
    // A missing or non-positive size counts as room for exactly the needed bytes; for example, a
    // null size for kPropOutModeList gives room 34. Fixed records need their full size, while the
    // two list properties only need room for a ModeListHead, and their readers get the room to
    // fill.
    const int32_t room = (size != nullptr && *size > 0) ? *size : needed;
    const bool list = id == kPropOutModeList || id == kPropDepthRangeList;
    if (value == nullptr || (!list && room < needed) || (list && room < int32_t(sizeof(ModeListHead)))) {
        MX_LOG("id:0x%08X record of %d bytes is too small.\n", id, room);
        return -1;
    }
    switch (id) {
        case kPropRangeOffset: {
            const int rc = GetRangeOffset(static_cast<RangeOffsetRecord*>(value));
            // Only this case writes the used size back; the other cases leave *size as given.
            if (size != nullptr) *size = sizeof(RangeOffsetRecord);
            return rc;
        }
        case kPropOutModeList:
            return GetOutModeList(static_cast<uint8_t*>(value), room);
        case kPropDepthRangeList:
            return GetDepthRangeList(static_cast<uint8_t*>(value), room);
        case kPropTalDelay:
            return GetTalDelay(static_cast<TalDelayRecord*>(value));
        default:
            return GetDspStatus(static_cast<DspStatusRecord*>(value));
    }
}

int UvcProtocol::SetRangeOffset(const RangeOffsetRecord* record) {
    if (record == nullptr) return NullArgument("SetRangeOffset");
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    // The record is read as a mode byte followed by nine 16-bit values at offsets 1 to 17, 19
    // bytes in all.
    MX_LOG("mode:%d range:(%d, %d, %d) near:(%d, %d) mid:(%d, %d) far:(%d, %d)\n", bytes[0],
           wire::get16(bytes + 1), wire::get16(bytes + 3), wire::get16(bytes + 5), wire::get16(bytes + 7),
           wire::get16(bytes + 9), wire::get16(bytes + 11), wire::get16(bytes + 13), wire::get16(bytes + 15),
           wire::get16(bytes + 17));
    // The payload is 54 bytes: the mode byte, the bytes 0, 2, 0, then the 18 bytes of the nine
    // values from offset 4; the remaining 32 bytes stay zero.
    uint8_t payload[54] = {bytes[0], 0, 2, 0};
    std::memcpy(payload + 4, bytes + 1, 18);
    return Codec().Set(Command::RangeOffset, payload, sizeof payload);
}

int UvcProtocol::GetTalDelay(TalDelayRecord* record) {
    if (record == nullptr) return NullArgument("GetTalDelay");
    Args args;
    // The caller's selector goes both as the command part and as the read prefix.
    args.part = record->selector;
    args.readPrefix = record->selector;
    uint8_t r[kBlock];
    const int rc = Codec().Get(Command::TalDelay, r, sizeof r, args);
    // On success the reply's leading bytes overwrite the whole record, selector included; on
    // failure the record is left as it was.
    if (rc == 0) std::memcpy(record, r, sizeof *record);
    return rc;
}

int UvcProtocol::SetDspStatus(const DspStatusRecord* record) {
    if (record == nullptr) return NullArgument("SetDspStatus");
    const int32_t config = record->dspConfig;
    MX_LOG("option:%d  DSPConfig:%d  enable:%d\n", record->option, config, record->enable);
    uint8_t payload[kBlock];
    // dspSetRequest fills the whole block from the option, the configuration and the enable flag.
    dspSetRequest(record->option, config, record->enable, payload);
    return Codec().Set(Command::DspStatus, payload, sizeof payload);
}

int UvcProtocol::GetDspStatus(DspStatusRecord* record) {
    if (record == nullptr) return NullArgument("GetDspStatus");
    const int32_t config = record->dspConfig;
    // The configuration picks a row; with no row the select block is the option byte followed by
    // zeros, and the reply leaves enable unchanged.
    const DspRow* row = dspRow(config);
    uint8_t select[4] = {record->option};
    if (row != nullptr) std::memcpy(select + 1, row->get, sizeof row->get);
    Args args;
    args.select = select;
    args.selectSize = sizeof select;
    uint8_t r[kBlock];
    const int rc = Codec().Get(Command::DspStatus, r, sizeof r, args);
    if (rc != 0) return rc;
    // The row gives the reply offset at which the enable byte sits.
    if (row != nullptr) record->enable = r[row->enableAt];
    MX_LOG("option:%d  DSPConfig:%d  enable:%d\n", record->option, config, record->enable);
    return 0;
}
