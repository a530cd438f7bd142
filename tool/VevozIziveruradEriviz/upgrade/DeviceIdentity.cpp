/*
 * Functions behind the device-information list and the USB upgrade button. Reads and writes go
 * through an IdentityCalls table indexed by item, so the SDK functions can be swapped. Both check
 * the index and the table entry before any call. The file helpers pick upgrade images by flash
 * type from a folder listing sorted by name.
 */
#include "DeviceIdentity.h"

#include <QDir>
#include <cstring>

#include "Cam_Control_Single.h"
#include "morvex_api.h"

IdentityCalls IdentityCalls::sdk() {
    // Each item index gets its get and set functions, in the order of IdentityItem.
    IdentityCalls calls;
    calls.get[kIdentityUpgradeFlag] = MxGetDeviceUpgradeFlag;
    calls.get[kIdentitySN] = MxGetDeviceSN;
    calls.get[kIdentityMAC] = MxGetDeviceMACAddr;
    calls.get[kIdentitySoftVer] = MxGetDeviceSoftVer;
    calls.set[kIdentityUpgradeFlag] = MxSetDeviceUpgradeFlag;
    calls.set[kIdentitySN] = MxSetDeviceSN;
    calls.set[kIdentityMAC] = MxSetDeviceMACAddr;
    calls.set[kIdentitySoftVer] = MxSetDeviceSoftVer;
    return calls;
}

QString readIdentityItem(const IdentityCalls& calls, int index) {
    // Returns an empty string, without any call, for an index outside the list or an item with no
    // get function.
    if (index < 0 || index >= kIdentityItems || !calls.get[index]) return QString();
    // The buffer starts zeroed and is one byte longer than the size passed to the call, so the
    // last byte stays zero.
    char buffer[kIdentityTextBytes + 1] = {};
    int32_t size = kIdentityTextBytes;
    // The call's status is not used; a failed read yields whatever text, possibly none, stands
    // before the first zero byte.
    calls.get[index](0, buffer, &size);
    // strnlen stops at the first zero byte or at 63 bytes, so the string never runs past the
    // buffer.
    return QString::fromLatin1(buffer, static_cast<int>(strnlen(buffer, kIdentityTextBytes)));
}

int writeIdentityItem(const IdentityCalls& calls, int index, const QByteArray& bytes,
                      const std::function<void(const std::function<void()>&)>& runTftpWhile) {
    if (index < 0 || index >= kIdentityItems || !calls.set[index]) return -1;
    // Stays -1 if runTftpWhile returns without calling write.
    int status = -1;
    auto write = [&] { status = calls.set[index](0, bytes.constData(), bytes.size()); };
    // Only the upgrade flag, and only when a wrapper is given, is written inside runTftpWhile;
    // every other item, or a flag without a wrapper, is written directly.
    if (index == kIdentityUpgradeFlag && runTftpWhile)
        runTftpWhile(write);
    else
        write();
    return status;
}

QString upgradeFlashType(const QString& reported) {
    return reported == "nand" ? QString("nand") : QString("nor");
}

QStringList makeFileList(const QString& folder, const QStringList& patterns) {
    QStringList names;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Readable, QDir::Name))
        names << info.fileName();
    return names;
}

QString findUpgradeFile(const QString& folder, const QString& pattern, const QString& flashType) {
    // The listing is sorted by name, so the first matching name in that order wins. With folder
    // "/up", pattern "*.img", flash type "nor" and files a_nand.img and b_nor.img, the result is
    // "/up//b_nor.img". The match is case-sensitive.
    for (const QString& name : makeFileList(folder, {pattern})) {
        if (name.contains(flashType, Qt::CaseSensitive)) return folder + "//" + name;
    }
    return QString();
}

int enterUpgradeMode(Cam_Control_Single& camera, int cam) {
    // The current record is read first so that every field but workMode is written back unchanged.
    WorkModeRecord mode{};
    camera.getWorkMode(cam, &mode);
    mode.workMode = 0x10;
    return camera.setWorkMode(cam, mode);
}
