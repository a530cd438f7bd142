#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "ModelIO.h"
#include "model/CameraModel.h"
#include "morvex_api.h"
#include "session/BaseSession.h"
#include "session/FirmwareHead.h"
#include "session/UpgradeLink.h"
#include "support/RecordingUpgrader.h"
#include "support/UpgradableProtocol.h"

namespace morvexfuzz {

namespace {

void noStatus(int32_t, int32_t) {}

struct Camera {
    vcam::CameraModel model{VEXA_N, "FUZZ"};
    SessionInfo info;
    UpgradableProtocol* protocol = nullptr;
    std::unique_ptr<BaseSession> session;

    Camera() {
        // Uncalibrated: an identity read builds no depth-to-world table.
        model.Update([](vcam::CameraState& s) { s.calibration = vcam::CalibrationParts{}; });
        info.deviceType = VEXA_N;
        auto upgradable = std::make_unique<UpgradableProtocol>(&info, std::make_unique<ModelIO>(model));
        protocol = upgradable.get();
        session = std::make_unique<BaseSession>(info, std::move(upgradable), nullptr);
        session->OpenDevice();
    }
};

}  // namespace

// A counted piece as the camera's firmware version, the rest as a firmware image file, which a
// session over that camera checks and hands to the upgrade object. The image is taken exactly when
// it holds its whole head, is as large as its head states, carries the marks of an image the
// camera takes and is neither older nor of a lower version than the camera's firmware (which must
// be recent enough to upgrade); the upgrade then gets the size and checksum the head states.
int upgradeCheck(const uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;
    static TempFolder folder;
    static Camera camera;
    if (folder.path().empty()) return 0;
    Pieces pieces(data, size);
    const uint8_t* piece = nullptr;
    std::size_t length = 0;
    std::string version;
    if (pieces.counted(&piece, &length)) version.assign(reinterpret_cast<const char*>(piece), length);
    const uint8_t* image = nullptr;
    std::size_t imageSize = 0;
    if (!pieces.rest(&image, &imageSize)) image = data;

    const std::string path = folder.path() + "/Firmware.img";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    const bool written = std::fwrite(image, 1, imageSize, f) == imageSize;
    if (std::fclose(f) != 0 || !written) return 0;

    camera.model.Update([&version](vcam::CameraState& s) { s.firmwareVersion = version; });
    camera.protocol->steps.clear();
    camera.session->readDeviceIdentity();
    auto upgrader = std::make_shared<RecordingUpgrader>();
    upgrader->SetStatusCallback(noStatus);
    upgrade_link::install(upgrader);
    const int rc = camera.session->StartUpgradeFirmWare(path.c_str());
    upgrade_link::install(nullptr);

    uint8_t headBytes[kFirmwareHeadBytes] = {};
    std::memcpy(headBytes, image, std::min(imageSize, sizeof headBytes));
    const FirmwareHead head = parseFirmwareHead(headBytes);
    CameraFirmwareVersion firmware;
    const bool known = parseCameraFirmwareVersion(camera.session->identity().firmwareVersion, &firmware) &&
                       firmware.subVersion > 27;
    const bool taken = known && imageSize >= kFirmwareHeadBytes && head.imageSize == imageSize &&
                       head.mark0 == 0 && head.mark2 == 2 && head.date() >= firmware.date &&
                       static_cast<long long>(head.version) >= firmware.subVersion;
    check((rc >= 0) == taken, "an image taken exactly when it fits its head and the camera's firmware");
    check(upgrader->begun == (taken ? 1 : 0), "the upgrade begins exactly with an image taken");
    const auto& steps = camera.protocol->steps;
    check(std::count(steps.begin(), steps.end(), "state 1") == (taken ? 1 : 0),
          "the camera is put into its upgrade state exactly for an image taken");
    if (!taken) return 0;
    check(rc == (static_cast<long long>(head.version) == firmware.subVersion ? 1 : 0),
          "the same version told apart from a newer one");
    check(upgrader->path == path && upgrader->image.size == static_cast<int32_t>(imageSize) &&
              upgrader->image.checksum == static_cast<int32_t>(head.checksum),
          "the upgrade gets the image's size and the checksum its head states");
    return 0;
}

}  // namespace morvexfuzz
