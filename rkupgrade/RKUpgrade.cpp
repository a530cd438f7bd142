// The library's entry points over the emulated device. Entry points the tool never calls answer
// RK_ERROR_NOT_SUPPORTED.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "EmulatedDevice.h"
#include "RKUpgrade.h"

namespace {

// Gates the boot, write, read, reset and scan entry points; set by RK_InitializeW and cleared by
// RK_Uninitialize.
std::atomic<bool> g_initialized{false};
// Guards g_scanned, which only the scan touches.
std::mutex g_scanMutex;
// The records handed out by the last scan; the caller never frees them.
std::vector<RK_DEVICE_INFO> g_scanned;

// A caller's wide string, read up to a bound so an unterminated one cannot run away.
std::u16string boundedPath(const char16_t* text) {
    std::u16string out;
    if (!text) return out;
    // Stops at the first zero or after 4096 units. A null pointer gives an empty path, which
    // deviceIndex rejects because it is no longer than the prefix.
    for (std::size_t i = 0; i < 4096 && text[i]; ++i)
        out += text[i];
    return out;
}

}  // namespace

// The options and the last two pointers are ignored. The log folder is created only when logging
// is on and a folder is given, and creation errors are ignored; the call answers 1 in every case.
RK_API int RK_InitializeW(RK_INIT_OPTIONS, int logOn, const char16_t* logFolder, void*, void*) {
    if (logOn && logFolder) {
        std::error_code ec;
        std::filesystem::create_directories(rkemu::toUtf8(boundedPath(logFolder)), ec);
    }
    g_initialized = true;
    return 1;
}

RK_API int RK_Uninitialize() {
    g_initialized = false;
    return RK_SUCCESS;
}

RK_API int RK_WaitDevice(int) {
    return RK_ERROR_NOT_SUPPORTED;
}

RK_API int RK_ScanDeviceW(RK_DEVICE_INFO** devices) {
    // Answers 0 without touching devices when the library is not initialized or the out pointer is
    // null.
    if (!g_initialized || !devices) return 0;
    rkemu::Control control = rkemu::EmulatedDevice::instance().readControl();
    std::lock_guard<std::mutex> lock(g_scanMutex);
    // Each scan rewrites the records, so a pointer from an earlier scan sees only the latest ones.
    g_scanned.assign(control.modes.size(), RK_DEVICE_INFO{});
    for (std::size_t i = 0; i < control.modes.size(); ++i) {
        RK_DEVICE_INFO& info = g_scanned[i];
        info.vid = 0x2207;
        info.pid = 0x320A;
        // Location counts from 1 while the path index counts from 0; for example, the second
        // device has location 2 and a path ending in "1".
        info.location = static_cast<uint32_t>(i + 1);
        std::u16string path = rkemu::EmulatedDevice::devicePath(static_cast<int>(i));
        // At most kRkDevicePathUnits - 1 units are copied into a zeroed record, so the path always
        // ends with a zero.
        path.copy(info.devicePath, kRkDevicePathUnits - 1);
        info.mode = control.modes[i];
    }
    *devices = g_scanned.empty() ? nullptr : g_scanned.data();
    return static_cast<int>(g_scanned.size());
}

RK_API int RKD_DownloadBoot_W(const char16_t* devicePath, const char16_t* loaderPath) {
    if (!g_initialized) return RK_ERROR_NOT_INITIALIZED;
    // The loader path is converted to UTF-8 for the filesystem checks and the journal line.
    return rkemu::EmulatedDevice::instance().downloadBoot(boundedPath(devicePath),
                                                          rkemu::toUtf8(boundedPath(loaderPath)));
}

RK_API int RKD_WriteLBA_W(const char16_t* devicePath, int firstSector, int sectorCount,
                          const unsigned char* data) {
    if (!g_initialized) return RK_ERROR_NOT_INITIALIZED;
    return rkemu::EmulatedDevice::instance().write(boundedPath(devicePath), firstSector, sectorCount, data);
}

RK_API int RKD_ReadLBA_W(const char16_t* devicePath, int firstSector, int sectorCount, unsigned char* data) {
    if (!g_initialized) return RK_ERROR_NOT_INITIALIZED;
    return rkemu::EmulatedDevice::instance().read(boundedPath(devicePath), firstSector, sectorCount, data);
}

// Both arguments are ignored; every device loses its boot.
RK_API int RK_ResetRockusb(int, int) {
    if (!g_initialized) return RK_ERROR_NOT_INITIALIZED;
    rkemu::EmulatedDevice::instance().reset();
    return RK_SUCCESS;
}

// These unsupported entry points answer without checking initialization.
RK_API int RK_SetFirmwareW(const char16_t*) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_EraseFlash() {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_UpgradeW() {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_ReadCustomData(unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_WriteCustomData(const unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_ReadSN(unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_WriteSN(const unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_ReadMAC(unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_WriteMAC(const unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_ReadBT(unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_WriteBT(const unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_ReadWifi(unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_WriteWifi(const unsigned char*, int) {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_ClearAllInfo() {
    return RK_ERROR_NOT_SUPPORTED;
}
RK_API int RK_UnlockDeviceW(const char16_t*) {
    return RK_ERROR_NOT_SUPPORTED;
}
