/*
 * Turns bus structures into little-endian byte vectors and back. Encoders build complete vectors,
 * and decoders check each length before they read. A description has an 8-byte fixed part (vid,
 * pid, class, format count, unit count, a zero byte), then 10-byte formats, the extension-unit
 * ids, a name and a serial each prefixed by a length byte, and for HID interfaces 8 capability
 * bytes.
 */
#include "BusMessage.h"

#include <algorithm>

namespace host {
namespace bus {

namespace {
// fourcc u32 followed by width, height and fps as u16 each: 4+2+2+2.
constexpr std::size_t kFormatSize = 10;
constexpr std::size_t kDescriptionFixed = 8;
// Four u16 fields: usage page, usage, input and output report lengths.
constexpr std::size_t kHidCapabilitiesSize = 8;
}  // namespace

void encodeHead(const Head& head, uint8_t out[kHeadSize]) {
    out[0] = kMagic0;
    out[1] = kMagic1;
    out[2] = kVersion;
    out[3] = head.kind;
    put32(out + 4, head.tag);
    put32(out + 8, head.length);
}

bool decodeHead(const uint8_t in[kHeadSize], Head* head) {
    // A head with the wrong magic or version is rejected before any field is written.
    if (in[0] != kMagic0 || in[1] != kMagic1 || in[2] != kVersion) return false;
    head->kind = in[3];
    head->tag = get32(in + 4);
    head->length = get32(in + 8);
    // Fields are written even when the length is over the limit and the result is false.
    return head->length <= kMaxPayload;
}

std::vector<uint8_t> encodeMessage(uint8_t kind, uint32_t tag, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(kHeadSize + payload.size());
    encodeHead(Head{kind, tag, static_cast<uint32_t>(payload.size())}, out.data());
    std::copy(payload.begin(), payload.end(), out.begin() + kHeadSize);
    return out;
}

std::vector<uint8_t> encodeFormat(const MediaFormat& f) {
    std::vector<uint8_t> out(kFormatSize);
    put32(&out[0], f.fourcc);
    put16(&out[4], f.width);
    put16(&out[6], f.height);
    put16(&out[8], f.fps);
    return out;
}

bool decodeFormat(const uint8_t* data, std::size_t size, MediaFormat* f) {
    if (size < kFormatSize) return false;
    f->fourcc = get32(data);
    f->width = get16(data + 4);
    f->height = get16(data + 6);
    f->fps = get16(data + 8);
    return true;
}

std::vector<uint8_t> encodeDescription(const Description& d) {
    // Each count fits in one byte, so larger lists are cut off without notice: 300 formats encode
    // as 255.
    const std::size_t formats = std::min<std::size_t>(d.formats.size(), 255);
    const std::size_t units = std::min<std::size_t>(d.extensionUnits.size(), 255);
    // Strings longer than 255 bytes keep only their first 255 bytes.
    const std::size_t name = std::min<std::size_t>(d.friendlyName.size(), 255);
    const std::size_t serial = std::min<std::size_t>(d.serial.size(), 255);
    std::vector<uint8_t> out(kDescriptionFixed);
    put16(&out[0], d.vid);
    put16(&out[2], d.pid);
    out[4] = d.interfaceClass;
    out[5] = uint8_t(formats);
    out[6] = uint8_t(units);
    out[7] = 0;
    for (std::size_t i = 0; i < formats; ++i) {
        const auto f = encodeFormat(d.formats[i]);
        out.insert(out.end(), f.begin(), f.end());
    }
    out.insert(out.end(), d.extensionUnits.begin(), d.extensionUnits.begin() + long(units));
    out.push_back(uint8_t(name));
    out.insert(out.end(), d.friendlyName.begin(), d.friendlyName.begin() + long(name));
    out.push_back(uint8_t(serial));
    out.insert(out.end(), d.serial.begin(), d.serial.begin() + long(serial));
    // The decoder reads these bytes only under the same class test, so both sides must agree on
    // interfaceClass.
    if (d.interfaceClass == kClassHid) {
        const std::size_t at = out.size();
        out.resize(at + kHidCapabilitiesSize);
        put16(&out[at], d.usagePage);
        put16(&out[at + 2], d.usage);
        put16(&out[at + 4], d.inputReportLength);
        put16(&out[at + 6], d.outputReportLength);
    }
    return out;
}

bool decodeDescription(const uint8_t* data, std::size_t size, Description* d) {
    if (size < kDescriptionFixed) return false;
    Description out;
    out.vid = get16(data);
    out.pid = get16(data + 2);
    out.interfaceClass = data[4];
    const std::size_t formats = data[5];
    const std::size_t units = data[6];
    std::size_t at = kDescriptionFixed;
    // Both counts come from single bytes, so the product is at most 255*10+255 = 2805 and cannot
    // overflow; size >= 8 rules out underflow.
    if (size - at < formats * kFormatSize + units) return false;
    for (std::size_t i = 0; i < formats; ++i, at += kFormatSize) {
        MediaFormat f;
        // Cannot fail here, since the range check above covers every format.
        decodeFormat(data + at, kFormatSize, &f);
        out.formats.push_back(f);
    }
    out.extensionUnits.assign(data + at, data + at + units);
    at += units;
    // The name and then the serial, each a length byte followed by that many bytes.
    for (std::string* text : {&out.friendlyName, &out.serial}) {
        if (at >= size) return false;
        const std::size_t n = data[at++];
        // Comparing against the remainder avoids overflow in at + n.
        if (size - at < n) return false;
        text->assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    if (out.interfaceClass == kClassHid) {
        if (size - at < kHidCapabilitiesSize) return false;
        out.usagePage = get16(data + at);
        out.usage = get16(data + at + 2);
        out.inputReportLength = get16(data + at + 4);
        out.outputReportLength = get16(data + at + 6);
    }
    *d = std::move(out);
    return true;
}

std::vector<uint8_t> encodeXuRequest(const XuRequest& r, const uint8_t* block) {
    // Either 8 bytes, or 72 with the block; bytes 1-3 stay zero from the vector's initialisation.
    std::vector<uint8_t> out(kXuRequestSize + (block != nullptr ? kBlockSize : 0));
    out[0] = r.unit;
    put32(&out[4], r.selector);
    if (block != nullptr) std::copy(block, block + kBlockSize, out.begin() + kXuRequestSize);
    return out;
}

bool decodeXuRequest(const uint8_t* data, std::size_t size, XuRequest* r, uint8_t* block) {
    if (size < kXuRequestSize) return false;
    r->unit = data[0];
    r->selector = get32(data + 4);
    if (block != nullptr) {
        // r has already been filled when this returns false.
        if (size < kXuRequestSize + kBlockSize) return false;
        std::copy(data + kXuRequestSize, data + kXuRequestSize + kBlockSize, block);
    }
    return true;
}

std::vector<uint8_t> encodeReply(int32_t status, const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> out(4 + size);
    // Stored as two's complement, so -1 is sent as FF FF FF FF.
    put32(&out[0], static_cast<uint32_t>(status));
    // With no data the reply is just the 4-byte status.
    if (data != nullptr && size > 0) std::copy(data, data + size, out.begin() + 4);
    return out;
}

}  // namespace bus
}  // namespace host
