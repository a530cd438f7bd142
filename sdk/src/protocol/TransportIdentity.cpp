// The work mode (group 18) and the identity texts (group 19) of TransportProtocol.
#include "TransportProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ProtocolLog.h"
#include "TransportParts.h"
#include "host/ByteOrder.h"

using namespace transport_parts;

// --- group 18: work mode ------------------------------------------------------------------------

int TransportProtocol::SetLowPowerModeEnabled(bool enabled) {
    // Reads the current record first, so workMode and switches 2 and 3 are the only fields
    // changed; switches 0 and 1 go back as the camera reported them. A failed read returns its
    // code, and nothing is written.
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
    // Six bytes: the mode, the four switches normalized to 0 or 1, and a last byte left zero by
    // the aggregate initializer. Example: switches {0, 5, 1, 0} go out as {mode, 0, 1, 1, 0, 0}.
    uint8_t payload[6] = {record.workMode};
    for (int i = 0; i < 4; ++i)
        payload[1 + i] = record.switches[i] != 0 ? 1 : 0;
    return codec_.Set(Command::WorkMode, payload, sizeof payload);
}

int TransportProtocol::GetWorkMode(WorkModeRecord* record) {
    uint8_t r[kBlock];
    if (record == nullptr) return NullArgument("GetWorkMode");
    const int rc = codec_.Get(Command::WorkMode, r, sizeof r);
    // The record is filled from the start of the raw reply, including its first byte, and is left
    // untouched when the read fails.
    if (rc == 0) std::memcpy(record, r, sizeof *record);
    return rc;
}

// --- group 19: identity -----------------------------------------------------------------------

int TransportProtocol::SetIdentity(Command command, const uint8_t* bytes, int32_t size) {
    const char* name = commandRow(command).setName;
    // Accepts at most kBlock - 1 bytes, since one byte of the block is kept apart from the text. A
    // null pointer is allowed only with size 0, which sets an empty value. Negative sizes are
    // refused before any transfer.
    if (size < 0 || size + 1 > int32_t(kBlock) || (bytes == nullptr && size > 0)) {
        MX_LOG_AS(Method(name).c_str(), "size:%d does not fit the %zu-byte block.\n", size, kBlock);
        return -1;
    }
    return codec_.Set(command, bytes, std::size_t(size));
}

// Reads at most 63 bytes (what one block answers) into the caller's zeroed buffer. reply
// receives the read block.
int TransportProtocol::GetIdentity(Command command, uint8_t* bytes, int32_t size, uint8_t* reply) {
    // Only the caller's text buffer is checked. reply must point at kBlock writable bytes, and it
    // is not cleared when this check fails, so callers must not read it on that path.
    if (bytes == nullptr || size <= 0) return NullArgument(commandRow(command).getName);
    std::memset(bytes, 0, std::size_t(size));
    // The request asks for n + 1 bytes: one leading byte followed by up to kBlock - 1 text bytes,
    // so size 16 asks for 17. The text itself is not copied here; each caller takes it from reply
    // + 1.
    const std::size_t n = std::min<std::size_t>(std::size_t(size), kBlock - 1);
    Args args;
    args.selectLength = args.replyLength = n + 1;
    // Clearing reply first means that any bytes the read does not write stay zero.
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
    // Copied only on success; on failure the caller's buffer keeps the zeros written by
    // GetIdentity.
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
    // The log prints only up to the first zero byte within n, so a text that fills the whole
    // buffer without a terminator still prints within bounds.
    MX_LOG_AS(Method("GetSN").c_str(), "sn:%.*s.\n", int(strnlen(reinterpret_cast<char*>(bytes), n)),
              reinterpret_cast<char*>(bytes));
    return 0;
}

int TransportProtocol::GetFWVer(uint8_t* text, int32_t size) {
    uint8_t r[kBlock];
    const int rc = GetIdentity(Command::FWVer, text, size, r);
    // Checked after the call because GetIdentity leaves r uncleared when the buffer is null or
    // empty. Every other failure still goes on to the copy.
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
    // As in GetFWVer, the bytes of r are copied whatever rc says.
    std::memcpy(text, r + 1, std::min<std::size_t>(std::size_t(size), kBlock - 1));
    return rc;
}

int TransportProtocol::GetFlashType(uint8_t* text, int32_t size) {
    uint8_t r[kBlock];
    const int rc = GetIdentity(Command::FlashType, text, size, r);
    if (rc != 0) return rc;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), kBlock - 1);
    // A reply whose first byte is the command's get sub-code and whose text starts with a zero
    // byte is reported as "nor". Example: size 2 copies "no", which the next steps cut to "n";
    // size 8 copies all four bytes, terminator included.
    if (r[0] == commandRow(Command::FlashType).getSub && r[1] == 0) {
        static const char kNor[] = "nor";
        std::memcpy(text, kNor, std::min(std::size_t(size), sizeof kNor));
        // Forces termination when size is shorter than the text; size is at least 1 here, since
        // GetIdentity refused smaller sizes.
        text[size - 1] = 0;
    } else {
        std::memcpy(text, r + 1, n);
    }
    return 0;
}
