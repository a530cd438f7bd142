/*
 * Lays out one raw frame in the caller's buffer as consecutive blocks: the optional depth block,
 * the one-byte sync block and the optional status block. The size is checked up front, so a buffer
 * either gets the whole frame or nothing, and the return value is the byte count written.
 */
#include "BasicStream.h"

#include <cstring>

namespace vcam {

namespace {

// A block head with a 4-byte length: low 24 bits the payload length, high byte extra.
uint8_t* putHead4(uint8_t* p, uint8_t kind, uint32_t length, uint8_t high) {
    // Example: length 460800 is 0x070800, which is stored as bytes 00 08 07 and then the high
    // byte.
    p[0] = kind;
    p[1] = uint8_t(length);
    p[2] = uint8_t(length >> 8);
    p[3] = uint8_t(length >> 16);
    p[4] = high;
    return p + 5;
}

// Only data modes 11 to 13 put the depth range into the depth head's high byte; the other modes
// write 0 there.
bool multiRange(uint8_t dataMode) {
    return dataMode >= 11 && dataMode <= 13;
}

}  // namespace

std::size_t BasicStream::nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                                    const StreamSettings& settings) {
    const std::size_t depth = settings.depthEnabled ? 5 + kDepthBytes : 0;
    const std::size_t sync = 5 + 1;
    const std::size_t status = settings.statusPayload.empty() ? 0 : 3 + settings.statusPayload.size();
    const std::size_t total = depth + sync + status;
    // Returns 0 with nothing written. The status length has only two bytes, which caps its payload
    // at 0xFFFF.
    if (out == nullptr || total > capacity || settings.statusPayload.size() > 0xFFFF) return 0;

    uint8_t* p = out;
    if (depth != 0) {
        const uint8_t range = multiRange(settings.dataMode) ? uint8_t(settings.depthRange) : 0;
        p = putHead4(p, kDepthKind, kDepthBytes, range);
        for (std::size_t i = 0; i < kDepthBytes; ++i)
            p[i] = uint8_t(i + frameNumber);
        p += kDepthBytes;
    }
    p = putHead4(p, kSyncKind, 1, 0);
    *p++ = settings.syncByte;
    if (status != 0) {
        const auto n = settings.statusPayload.size();
        p[0] = kStatusKind;
        p[1] = uint8_t(n);
        p[2] = uint8_t(n >> 8);
        std::memcpy(p + 3, settings.statusPayload.data(), n);
        p += 3 + n;
    }
    return std::size_t(p - out);
}

}  // namespace vcam
