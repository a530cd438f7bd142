// The head of a firmware image and the camera's firmware version text, as the upgrade check
// reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kFirmwareHeadBytes = 512;

struct FirmwareHead {
    int year = 0;
    int month = 0;
    int day = 0;
    uint32_t version = 0;
    uint8_t mark0 = 0;  // byte 49: 0 for an image the camera takes
    uint8_t mark2 = 0;  // byte 50: 2 for an image the camera takes
    uint32_t imageSize = 0;
    uint32_t checksum = 0;

    int date() const { return year * 10000 + month * 100 + day; }
};

// head holds kFirmwareHeadBytes bytes.
FirmwareHead parseFirmwareHead(const uint8_t* head);

struct CameraFirmwareVersion {
    int subVersion = 0;
    int date = 0;  // yyyymmdd
};

// "..._YYYYMMDD_Xnn": the sub-version nn is read from the second character after the last "_",
// the date from the eight digits before it. False when the text has no such form.
bool parseCameraFirmwareVersion(const std::string& text, CameraFirmwareVersion* out);
