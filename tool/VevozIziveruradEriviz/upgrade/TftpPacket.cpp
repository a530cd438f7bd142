/*
 * Reads and builds the TFTP packets the server handles. Every 16-bit field is written high byte
 * first. Request parsing walks the two terminated strings after the opcode and checks each against
 * its length limit. Builders write the header and then the payload into a buffer sized by the
 * caller.
 */
#include "TftpPacket.h"

#include <cstring>

uint16_t tftpReadShort(const unsigned char* data) {
    // High byte first: the bytes 0x01 0x02 give 258.
    return static_cast<uint16_t>((data[0] << 8) | data[1]);
}

namespace {

void writeShort(unsigned char* out, uint16_t value) {
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value & 0xFF);
}

// The terminated text from data[start] on, no longer than limit; false when it is not terminated
// within the datagram or is longer.
bool readText(const unsigned char* data, std::size_t length, std::size_t start, std::size_t limit,
              std::string& text, std::size_t& next) {
    // The search is bounded by the datagram's remaining bytes, so it never reads past length.
    if (start >= length) return false;
    const void* end = std::memchr(data + start, 0, length - start);
    if (!end) return false;
    const std::size_t size = static_cast<const unsigned char*>(end) - (data + start);
    if (size > limit) return false;
    text.assign(reinterpret_cast<const char*>(data + start), size);
    // next points just past the terminator, where the following field starts.
    next = start + size + 1;
    return true;
}

}  // namespace

bool tftpParseRequest(const unsigned char* data, std::size_t length, std::string& name, std::string& mode) {
    std::size_t next = 0;
    // Four bytes is the smallest request: a 2-byte opcode plus two terminators. The name starts
    // after the opcode. For the bytes 0 1 'a' 0 "octet" 0, the name is "a", the mode starts at
    // offset 4 and is "octet", 5 bytes within the limit of 9.
    return length >= 4 && readText(data, length, 2, kTftpMaxName, name, next) &&
           readText(data, length, next, kTftpMaxMode, mode, next);
}

bool tftpIsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    // Any "..", even inside a name such as "a..b", is rejected.
    return name.find("..") == std::string::npos;
}

int tftpMakeData(uint16_t block, const unsigned char* data, int length, unsigned char* out) {
    writeShort(out, kTftpData);
    writeShort(out + 2, block);
    if (length > 0) std::memcpy(out + 4, data, static_cast<std::size_t>(length));
    // Header plus payload: a full block gives 516 bytes and an empty one 4.
    return length + 4;
}

int tftpMakeError(unsigned char* out, uint16_t code, const char* message) {
    writeShort(out, kTftpError);
    writeShort(out + 2, code);
    const std::size_t size = std::strlen(message);
    // Copies the terminator too. "Server busy" (11 characters) makes a 16-byte packet: 4 bytes of
    // header, 11 of text and 1 terminator.
    std::memcpy(out + 4, message, size + 1);
    return static_cast<int>(size) + 5;
}
