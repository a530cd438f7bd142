// The binding of the USB upgrade library: loads it by path and resolves its entry points by name.
#pragma once

#include <QString>

#include "RKUpgrade.h"

class RkUpgradeLibrary {
public:
    // Loads at once; loaded receives the result of load().
    RkUpgradeLibrary(const QString& path, bool& loaded);
    ~RkUpgradeLibrary();
    RkUpgradeLibrary(const RkUpgradeLibrary&) = delete;
    RkUpgradeLibrary& operator=(const RkUpgradeLibrary&) = delete;

    // 1 when the library and every entry point were found, else 0 (nothing stays loaded then).
    int load();

    const QString& path() const { return path_; }
    int initialised = 0;

    decltype(&::RK_InitializeW) RK_InitializeW = nullptr;
    decltype(&::RK_Uninitialize) RK_Uninitialize = nullptr;
    decltype(&::RK_WaitDevice) RK_WaitDevice = nullptr;
    decltype(&::RK_ScanDeviceW) RK_ScanDeviceW = nullptr;
    decltype(&::RKD_DownloadBoot_W) RKD_DownloadBoot_W = nullptr;
    decltype(&::RKD_WriteLBA_W) RKD_WriteLBA_W = nullptr;
    decltype(&::RKD_ReadLBA_W) RKD_ReadLBA_W = nullptr;
    decltype(&::RK_SetFirmwareW) RK_SetFirmwareW = nullptr;
    decltype(&::RK_EraseFlash) RK_EraseFlash = nullptr;
    decltype(&::RK_UpgradeW) RK_UpgradeW = nullptr;
    decltype(&::RK_ReadCustomData) RK_ReadCustomData = nullptr;
    decltype(&::RK_WriteCustomData) RK_WriteCustomData = nullptr;
    decltype(&::RK_ReadSN) RK_ReadSN = nullptr;
    decltype(&::RK_WriteSN) RK_WriteSN = nullptr;
    decltype(&::RK_ReadMAC) RK_ReadMAC = nullptr;
    decltype(&::RK_WriteMAC) RK_WriteMAC = nullptr;
    decltype(&::RK_ReadBT) RK_ReadBT = nullptr;
    decltype(&::RK_WriteBT) RK_WriteBT = nullptr;
    decltype(&::RK_ReadWifi) RK_ReadWifi = nullptr;
    decltype(&::RK_WriteWifi) RK_WriteWifi = nullptr;
    decltype(&::RK_ClearAllInfo) RK_ClearAllInfo = nullptr;
    decltype(&::RK_ResetRockusb) RK_ResetRockusb = nullptr;
    decltype(&::RK_UnlockDeviceW) RK_UnlockDeviceW = nullptr;

private:
    void unload();
    template <typename F>
    void resolve(F& target, const char* name);

    void* handle_ = nullptr;
    QString path_;
};
