/*
 * Decodes the fixed little-endian fields of a firmware image head and splits the camera's firmware
 * version text into its date and sub-version.
 */
#include "FirmwareHead.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {
// Lowest byte first, so bytes 01 02 03 04 give 0x04030201 on any host.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

FirmwareHead parseFirmwareHead(const uint8_t* head) {
    FirmwareHead h;
    h.year = head[4] | head[5] << 8;
    h.month = head[6];
    h.day = head[7];
    h.version = le32(head + 45);
    h.mark0 = head[49];
    h.mark2 = head[50];
    h.imageSize = le32(head + 51);
    h.checksum = le32(head + 55);
    return h;
}

bool parseCameraFirmwareVersion(const std::string& text, CameraFirmwareVersion* out) {
    const std::size_t at = text.rfind('_');
    // Needs at least nine characters before the last underscore and two after it; every false
    // return happens before out is written, so out is left untouched.
    if (at == std::string::npos || at < 9 || text.size() - at - 1 < 2) return false;
    int date = 0;
    for (std::size_t i = at - 8; i < at; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        date = date * 10 + (text[i] - '0');
    }
    out->date = date;
    // Reading starts at the second character after the underscore, so "_V12" gives 12; non-digits
    // there give sub-version 0 and still return true.
    const long sub = std::strtol(text.c_str() + at + 2, nullptr, 10);
    // Clamps to plus or minus 1000000 so the cast to int cannot overflow; "99999999999" becomes
    // 1000000.
    out->subVersion = static_cast<int>(std::max(-1000000L, std::min(sub, 1000000L)));
    return true;
}
