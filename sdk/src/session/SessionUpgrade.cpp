// The session's part of a firmware upgrade: the image check against the camera's firmware, the
// camera's upgrade state, and the hand-over to the process's upgrade object.
#include <cstring>
#include <fstream>
#include <string>

#include "BaseSession.h"
#include "FirmwareHead.h"
#include "device/LogCustom.h"

// Returns 0 when the image's version is above the camera's sub-version, 1 when they are equal, -1
// when the camera's firmware or the image head is refused, and -2 when the path is null, the file
// cannot be read or its size is wrong. On success it fills image with the head's size and
// checksum.
int BaseSession::CheckFirmwareVersion(const char* path, FirmwareImage* image) {
    std::string cameraText;
    {
        // The identity is copied under stateMutex_. strnlen bounds the copy, so a version field
        // with no terminator still yields at most its array length.
        std::lock_guard<std::mutex> lock(stateMutex_);
        cameraText.assign(identity_.firmwareVersion,
                          strnlen(identity_.firmwareVersion, sizeof identity_.firmwareVersion));
    }
    CameraFirmwareVersion camera;
    if (!parseCameraFirmwareVersion(cameraText, &camera)) {
        MX_LOG("oldFW:%s is invalid.\n", cameraText.c_str());
        return -1;
    }
    // Cameras at sub-version 27 or below are refused before the file is even opened.
    if (camera.subVersion <= 27) {
        MX_LOG("subFwVerion:%d is too low to support upgrading.\n", camera.subVersion);
        return -1;
    }
    if (path == nullptr) {
        MX_LOG("pImgPath is NULL.\n");
        return -2;
    }
    // The file is opened at its end (ate) so that tellg gives its size; seekg(0) then rewinds it
    // to read the head.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        MX_LOG("pImgPath:%s open failed.\n", path);
        return -2;
    }
    const std::streamoff fileSize = file.tellg();
    uint8_t head[kFirmwareHeadBytes] = {};
    file.seekg(0);
    if (fileSize < static_cast<std::streamoff>(kFirmwareHeadBytes) ||
        !file.read(reinterpret_cast<char*>(head), sizeof head)) {
        MX_LOG("The upgrade file:%s is too small:%lld.\n", path, static_cast<long long>(fileSize));
        return -2;
    }
    const FirmwareHead h = parseFirmwareHead(head);
    int result = -1;
    // The head is considered only when its date is not older than the camera's and both marks
    // hold. For example, camera sub-version 30 with head version 31 gives 0, version 30 gives 1
    // and version 29 gives -1.
    if (h.date() >= camera.date && h.mark0 == 0 && h.mark2 == 2) {
        const long long version = h.version;
        result = camera.subVersion < version ? 0 : (camera.subVersion == version ? 1 : -1);
    }
    // This size check runs before the refusal check, so a file of the wrong size returns -2 even
    // when its version would also be refused.
    if (static_cast<std::streamoff>(h.imageSize) != fileSize) {
        MX_LOG("Upgrade file:%s size mismatch(%u, %lld).\n", path, h.imageSize,
               static_cast<long long>(fileSize));
        return -2;
    }
    if (result < 0) {
        MX_LOG("image:%s of %04d-%02d-%02d version %u marks %d %d is refused for fw %s.\n", path, h.year,
               h.month, h.day, h.version, h.mark0, h.mark2, cameraText.c_str());
        return -1;
    }
    // image may be null when only the check is wanted.
    if (image != nullptr) {
        image->size = static_cast<int32_t>(h.imageSize);
        image->checksum = static_cast<int32_t>(h.checksum);
    }
    return result;
}

// Checks the image, asks the camera whether it can upgrade, stops the stream and sets upgrade
// state 1. It then hands path and image to the process's upgrader, whose thread carries on. On
// success it returns the check's 0 or 1.
int BaseSession::StartUpgradeFirmWare(const char* path) {
    if (!protocol_) {
        MX_LOG("no protocol.\n");
        return -1;
    }
    FirmwareImage image;
    const int check = CheckFirmwareVersion(path, &image);
    if (check < 0) {
        MX_LOG("check firmware file failed\n");
        return check;
    }
    // 0xFF keeps supported different from 1 if the query fails without writing it.
    uint8_t supported = 0xFF;
    if (protocol_->GetUpgradeIsSupported(&supported) != 0 || supported != 1) {
        MX_LOG("upgrade is not supported:%d.\n", supported);
        return -1;
    }
    const std::shared_ptr<FirmwareUpgrader> upgrader = upgrade_link::current();
    if (!upgrader) {
        MX_LOG("no upgrade object.\n");
        return -255;
    }
    // Checked before the stream stops: a refused upgrade leaves the camera streaming.
    if (upgrader->StatusCallback() == nullptr) {
        MX_LOG("no upgrade status callback.\n");
        return -4;
    }
    // If SetUpgradeState then fails, the call returns -3 with the stream already stopped.
    StopStream();
    UpgradeStateRecord state{};
    state.state = 1;  // state 1, checksum 0, size 0
    if (protocol_->SetUpgradeState(state) != 0) {
        MX_LOG("SetUpgradeState is failed.\n");
        return -3;
    }
    MX_LOG("Upgrade Ready\n");
    upgrader->Begin(path, image);
    return check;
}

// Stores the callback on the installed upgrader; returns -255 when none is installed, as after
// Upgrade::Release.
int BaseSession::SetUpgradeStatusCallback(UpgradeStatusCallback callback) {
    const std::shared_ptr<FirmwareUpgrader> upgrader = upgrade_link::current();
    if (!upgrader) {
        MX_LOG("no upgrade object.\n");
        return -255;
    }
    upgrader->SetStatusCallback(callback);
    return 0;
}
