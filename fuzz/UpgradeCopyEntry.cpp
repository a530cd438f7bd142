#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "session/FirmwareHead.h"
#include "session/Upgrade.h"
#include "upgrade/UpgradeFlow.h"

namespace fs = std::filesystem;

namespace morvexfuzz {

namespace {

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The bytes as a firmware image file, announced with the size and checksum its head states (as a
// session reads them), copied by the upgrade object onto two drives. The camera's own check of an
// image decides what the copy must do: a verified copy on every drive, byte for byte, when the
// file holds a whole head and matches what its head states; no copy left anywhere otherwise.
int upgradeCopy(const uint8_t* data, std::size_t size) {
    if (size > (256u << 10)) return 0;
    static TempFolder folder;
    const std::string imagePath = folder.path() + "/Image.img";
    {
        std::FILE* f = std::fopen(imagePath.c_str(), "wb");
        if (f == nullptr) return 0;
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !written) return 0;
    }
    const std::vector<std::string> drives = {folder.path() + "/drive1", folder.path() + "/drive2"};
    for (const std::string& drive : drives) {
        std::error_code ec;
        fs::remove_all(drive, ec);
        fs::create_directories(drive, ec);
    }

    uint8_t head[kFirmwareHeadBytes] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    const FirmwareHead stated = parseFirmwareHead(head);
    FirmwareImage image;
    image.size = static_cast<int32_t>(stated.imageSize);
    image.checksum = static_cast<int32_t>(stated.checksum);

    // No camera and no drive of its own: the thread Begin starts ends at once, the image stays.
    Upgrade::Environment environment;
    environment.maxIdleSteps = 0;
    Upgrade upgrade(environment);
    upgrade.Begin(imagePath, image);
    const int rc = upgrade.Copy2U(drives);

    const bool matches =
        size >= kFirmwareHeadBytes && vcam::UpgradeFlow::imageMatches(imagePath, image.checksum, image.size);
    check((rc == 0) == matches, "a copy is verified exactly when the image matches its head");
    for (const std::string& drive : drives) {
        const std::string copy = drive + vcam::UpgradeFlow::kImagePath;
        if (rc != 0) {
            check(!fs::exists(copy), "no unverified copy left on a drive");
            continue;
        }
        check(readAll(copy) == std::vector<uint8_t>(data, data + size), "every drive holds the whole image");
    }
    return 0;
}

}  // namespace morvexfuzz
