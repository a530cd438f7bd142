/*
 * Walks a fuzz input as a stream of bus messages: each head is decoded, its payload length checked
 * against the bus limit, and each complete payload passed to readPayload. The walk stops at the
 * first head that does not decode or whose payload runs past the input. Decoded description
 * replies and set-format payloads are encoded again and decoded a second time, and the check fails
 * unless the result equals what was first read.
 */
#include <algorithm>

#include "FuzzEntries.h"
#include "host/BusMessage.h"

namespace morvexfuzz {

namespace bus = host::bus;

namespace {

// The size check comes before std::equal because its three-iterator form reads as many formats
// from b as a has.
bool sameDescription(const bus::Description& a, const bus::Description& b) {
    auto sameFormats = [](const bus::MediaFormat& x, const bus::MediaFormat& y) {
        return x.fourcc == y.fourcc && x.width == y.width && x.height == y.height && x.fps == y.fps;
    };
    return a.vid == b.vid && a.pid == b.pid && a.interfaceClass == b.interfaceClass &&
           a.formats.size() == b.formats.size() &&
           std::equal(a.formats.begin(), a.formats.end(), b.formats.begin(), sameFormats) &&
           a.extensionUnits == b.extensionUnits && a.friendlyName == b.friendlyName && a.serial == b.serial;
}

void readPayload(uint8_t kind, const uint8_t* p, std::size_t n) {
    // The request is the kind with the reply bit cleared; a kind with the bit set counts as a
    // reply only below kSample, so higher kinds take the request path below.
    const uint8_t request = kind & static_cast<uint8_t>(~bus::kReplyBit);
    const bool reply = (kind & bus::kReplyBit) != 0 && kind < bus::kSample;
    if (reply) {
        // A reply shorter than 4 bytes is ignored; the first 4 bytes are skipped and only the rest
        // is decoded as the body.
        if (n < 4) return;
        const uint8_t* body = p + 4;
        const std::size_t bodySize = n - 4;
        if (request == bus::kDescribe) {
            bus::Description d;
            if (bus::decodeDescription(body, bodySize, &d)) {
                // What was read is what a device writes: the description survives a round trip.
                const std::vector<uint8_t> again = bus::encodeDescription(d);
                bus::Description e;
                check(bus::decodeDescription(again.data(), again.size(), &e) && sameDescription(d, e),
                      "a description read back as it was written");
            }
        }
        return;
    }
    bus::MediaFormat f;
    bus::XuRequest r;
    uint8_t block[bus::kBlockSize];
    switch (kind) {
        case bus::kSetFormat:
            if (bus::decodeFormat(p, n, &f)) {
                const std::vector<uint8_t> again = bus::encodeFormat(f);
                bus::MediaFormat g;
                check(bus::decodeFormat(again.data(), again.size(), &g) && g.fourcc == f.fourcc &&
                          g.width == f.width && g.height == f.height && g.fps == f.fps,
                      "a format read back as it was written");
            }
            break;
        case bus::kXuSet:
            // A set carries a data block, so its decoder is given kBlockSize bytes of room; the
            // two gets decode the request alone.
            bus::decodeXuRequest(p, n, &r, block);
            break;
        case bus::kXuGet:
        case bus::kXuGetLength:
            bus::decodeXuRequest(p, n, &r);
            break;
        default:
            break;
    }
}

}  // namespace

// A stream of messages as one end of a connection reads it: head, payload, head, ...
int busHost(const uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    // at never exceeds size, so the subtraction cannot wrap.
    while (size - at >= bus::kHeadSize) {
        bus::Head head;
        if (!bus::decodeHead(data + at, &head)) break;
        check(head.length <= bus::kMaxPayload, "payload length within the bus limit");
        at += bus::kHeadSize;
        // A payload cut short by the end of the input ends the walk without being read.
        if (head.length > size - at) break;
        readPayload(head.kind, data + at, head.length);
        at += head.length;
    }
    return 0;
}

}  // namespace morvexfuzz
