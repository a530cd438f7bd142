// The device-information items the panel reads and writes, and the choices the USB upgrade button
// makes before it opens the upgrade dialog: the flash type, the loader and image files and the
// switch of the camera into upgrade mode.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class Cam_Control_Single;

// Identity items in the order of the panel's list: 0 upgrade flag, 1 serial number, 2 MAC address,
// 3 software version. All address device index 0.
enum IdentityItem { kIdentityUpgradeFlag = 0, kIdentitySN, kIdentityMAC, kIdentitySoftVer, kIdentityItems };

// The SDK calls behind the items; tests replace them.
struct IdentityCalls {
    std::function<int(int32_t, void*, int32_t*)> get[kIdentityItems];
    std::function<int(int32_t, const void*, int32_t)> set[kIdentityItems];
    static IdentityCalls sdk();
};

// Longest identity text read; the read buffer holds one byte more, so the text always ends.
constexpr int kIdentityTextBytes = 63;

// The item's text up to its first zero byte, as Latin-1; empty for an index outside the list.
QString readIdentityItem(const IdentityCalls& calls, int index);
// Writes bytes (no terminator) to the item; the upgrade flag is written inside runTftpWhile, which
// runs the TFTP server around the call. Returns the SDK's status, or -1 for an index outside the list.
int writeIdentityItem(const IdentityCalls& calls, int index, const QByteArray& bytes,
                      const std::function<void(const std::function<void()>&)>& runTftpWhile);

// "nand" when the camera reports exactly that, else "nor".
QString upgradeFlashType(const QString& reported);
// Names of the readable files of folder that match one of patterns, sorted by name.
QStringList makeFileList(const QString& folder, const QStringList& patterns);
// folder + "//" + the first file matching pattern whose name holds flashType; empty when none does.
QString findUpgradeFile(const QString& folder, const QString& pattern, const QString& flashType);
// Reads the work mode, sets its first byte to 16 and writes it; the write's status.
int enterUpgradeMode(Cam_Control_Single& camera, int cam);
