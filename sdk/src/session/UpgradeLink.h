// The session's door to the process's firmware-upgrade object. The object registers itself here
// when it exists; until then there is none, and a session reports that instead of upgrading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using UpgradeStatusCallback = void (*)(int32_t code, int32_t value);

// What a session learns from a firmware image's head.
struct FirmwareImage {
    int32_t size = 0;      // the whole file, head included
    int32_t checksum = 0;  // of the body, as the head states it
};

class FirmwareUpgrader {
public:
    virtual ~FirmwareUpgrader() = default;
    virtual void SetStatusCallback(UpgradeStatusCallback callback) = 0;
    virtual UpgradeStatusCallback StatusCallback() const = 0;
    // Takes the image and starts the upgrade on the object's own thread.
    virtual void Begin(const std::string& imagePath, const FirmwareImage& image) = 0;
};

namespace upgrade_link {
// The registered upgrade object, or null.
std::shared_ptr<FirmwareUpgrader> current();
// Registers the upgrade object (null: none).
void install(std::shared_ptr<FirmwareUpgrader> upgrader);
}  // namespace upgrade_link
