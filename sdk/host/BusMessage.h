// The message format of the virtual USB bus (docs/virtual-usb-bus.md describes it for device
// writers). Every message is a 12-byte head and a payload; all numbers are little-endian.
//
//   head: 'M' 'V' version(1) kind | tag u32 | payload length u32
//
// The host sends requests (kinds 0x01-0x3F); the device answers each with the kind | 0x80 and the
// request's tag, the payload starting with an i32 status (0 done, negative refused). The device
// also sends messages of its own (kinds 0xC0-0xFF) with tag = their sequence number.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteOrder.h"

namespace host {
namespace bus {

constexpr uint8_t kMagic0 = 'M';
constexpr uint8_t kMagic1 = 'V';
constexpr uint8_t kVersion = 1;
constexpr std::size_t kHeadSize = 12;
constexpr uint32_t kMaxPayload = 16u * 1024u * 1024u;
// Extension-unit data block and HID report.
constexpr std::size_t kBlockSize = 64;

enum Kind : uint8_t {
    kDescribe = 0x01,     // -> status, description
    kSetFormat = 0x02,    // format -> status
    kStreamStart = 0x03,  // -> status
    kStreamStop = 0x04,   // -> status
    kXuSet = 0x05,        // unit, selector, 64-byte block -> status
    kXuGetLength = 0x06,  // unit, selector -> status, u32 length
    kXuGet = 0x07,        // unit, selector -> status, 64-byte block
    kHidOutput = 0x10,    // 64-byte report -> status
    kReplyBit = 0x80,
    kSample = 0xC0,    // device: one raw video sample
    kHidInput = 0xD0,  // device: one 64-byte input report
};

// Device statuses in a reply.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusRefused = -1;

// Media subtypes of a format.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kFourccMjpg = fourcc('M', 'J', 'P', 'G');
constexpr uint32_t kFourccH264 = fourcc('H', '2', '6', '4');

// Interface classes in a description.
constexpr uint8_t kClassVideo = 1;
constexpr uint8_t kClassHid = 2;

struct Head {
    uint8_t kind = 0;
    uint32_t tag = 0;
    uint32_t length = 0;
};

void encodeHead(const Head& head, uint8_t out[kHeadSize]);
// False for a wrong magic or version, or a length above kMaxPayload.
bool decodeHead(const uint8_t in[kHeadSize], Head* head);
// A whole message: head and payload.
std::vector<uint8_t> encodeMessage(uint8_t kind, uint32_t tag, const std::vector<uint8_t>& payload);

struct MediaFormat {
    uint32_t fourcc = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t fps = 0;
};

// Reply payload of kDescribe after its status.
struct Description {
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint8_t interfaceClass = 0;
    std::vector<MediaFormat> formats;     // at most 255
    std::vector<uint8_t> extensionUnits;  // ids of the extension units, at most 255
    std::string friendlyName;             // at most 255 bytes
    std::string serial;                   // at most 255 bytes
    // HID interfaces only (class 2): their capabilities, sent after the serial number.
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
};

std::vector<uint8_t> encodeDescription(const Description& d);
bool decodeDescription(const uint8_t* data, std::size_t size, Description* d);

std::vector<uint8_t> encodeFormat(const MediaFormat& f);
bool decodeFormat(const uint8_t* data, std::size_t size, MediaFormat* f);

// Request payload of kXuSet, kXuGetLength and kXuGet: unit, three zero bytes, u32 selector, then
// for kXuSet the 64-byte block.
struct XuRequest {
    uint8_t unit = 0;
    uint32_t selector = 0;
};
constexpr std::size_t kXuRequestSize = 8;
std::vector<uint8_t> encodeXuRequest(const XuRequest& r, const uint8_t* block = nullptr);
// block (optional) receives the 64 bytes of a kXuSet request; false when they are missing.
bool decodeXuRequest(const uint8_t* data, std::size_t size, XuRequest* r, uint8_t* block = nullptr);

// A reply payload: status, then data.
std::vector<uint8_t> encodeReply(int32_t status, const uint8_t* data = nullptr, std::size_t size = 0);

// Little-endian helpers.
using wire::get16;
using wire::get32;
using wire::put16;
using wire::put32;

}  // namespace bus
}  // namespace host
