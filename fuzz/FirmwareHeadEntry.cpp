#include <cstring>
#include <string>

#include "FuzzEntries.h"
#include "session/FirmwareHead.h"

namespace morvexfuzz {

// The first 512 bytes as an image head (zeros where the input is shorter), the rest as the
// camera's firmware version text.
int firmwareHead(const uint8_t* data, std::size_t size) {
    uint8_t head[kFirmwareHeadBytes] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    const FirmwareHead parsed = parseFirmwareHead(head);
    (void)parsed.date();
    if (size > sizeof head) {
        const std::string text(reinterpret_cast<const char*>(data + sizeof head), size - sizeof head);
        CameraFirmwareVersion version;
        if (parseCameraFirmwareVersion(text, &version))
            check(version.date >= 0 && version.date <= 99999999, "a date of eight digits");
    }
    return 0;
}

}  // namespace morvexfuzz
