/*
 * Binds the USB upgrade library at run time. The constructor loads it through load(), which opens
 * the library with dlopen and resolves each entry point into its matching member. A missing symbol
 * aborts the binding and closes the library again. The destructor and any later load() close the
 * handle first.
 */
#include "RkUpgradeLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

// The caller learns through loaded whether the binding succeeded; the object exists either way.
RkUpgradeLibrary::RkUpgradeLibrary(const QString& path, bool& loaded) : path_(path) {
    loaded = load() == 1;
}

RkUpgradeLibrary::~RkUpgradeLibrary() {
    unload();
}

// Setting the handle to null makes a second call do nothing, so the destructor can follow a failed
// load safely.
void RkUpgradeLibrary::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

template <typename F>
void RkUpgradeLibrary::resolve(F& target, const char* name) {
    // dlsym returns null for a symbol it cannot find. That null is turned into an exception
    // carrying the symbol's name, so the first missing symbol ends the resolving.
    target = reinterpret_cast<F>(dlsym(handle_, name));
    if (!target) throw std::runtime_error(name);
}

int RkUpgradeLibrary::load() {
    // A repeated load first releases the handle it already holds.
    unload();
    // RTLD_NOW resolves the library's own undefined symbols at open time, so a library that cannot
    // be fully linked fails here and not at a later call. RTLD_LOCAL keeps its symbols out of the
    // process's global lookup.
    handle_ = dlopen(path_.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return 0;
    try {
        resolve(RK_InitializeW, "RK_InitializeW");
        resolve(RK_ScanDeviceW, "RK_ScanDeviceW");
        resolve(RKD_DownloadBoot_W, "RKD_DownloadBoot_W");
        resolve(RKD_ReadLBA_W, "RKD_ReadLBA_W");
        resolve(RKD_WriteLBA_W, "RKD_WriteLBA_W");
        resolve(RK_SetFirmwareW, "RK_SetFirmwareW");
        resolve(RK_UpgradeW, "RK_UpgradeW");
        resolve(RK_UnlockDeviceW, "RK_UnlockDeviceW");
        resolve(RK_Uninitialize, "RK_Uninitialize");
        resolve(RK_WaitDevice, "RK_WaitDevice");
        resolve(RK_EraseFlash, "RK_EraseFlash");
        resolve(RK_ReadCustomData, "RK_ReadCustomData");
        resolve(RK_WriteCustomData, "RK_WriteCustomData");
        resolve(RK_ReadSN, "RK_ReadSN");
        resolve(RK_WriteSN, "RK_WriteSN");
        resolve(RK_ReadMAC, "RK_ReadMAC");
        resolve(RK_WriteMAC, "RK_WriteMAC");
        resolve(RK_ReadWifi, "RK_ReadWifi");
        resolve(RK_WriteWifi, "RK_WriteWifi");
        resolve(RK_ReadBT, "RK_ReadBT");
        resolve(RK_WriteBT, "RK_WriteBT");
        resolve(RK_ClearAllInfo, "RK_ClearAllInfo");
        resolve(RK_ResetRockusb, "RK_ResetRockusb");
    } catch (const std::runtime_error&) {
        // No half-bound library stays loaded: every pointer into it would dangle.
        unload();
        return 0;
    }
    return 1;
}
