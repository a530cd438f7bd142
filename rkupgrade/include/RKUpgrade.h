// Entry points and records of the USB upgrade library. Wide-character paths are 16-bit units
// (char16_t), NUL-terminated. The tool resolves every entry point by name at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#define RK_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 1)
// Options of RK_InitializeW: nine 32-bit words; the tool sets words 7 and 8 (indexes 6 and 7) to 30.
struct RK_INIT_OPTIONS {
    uint32_t words[9];
};

// Units of the device path, terminator included.
constexpr std::size_t kRkDevicePathUnits = 262;

// One device as RK_ScanDeviceW lists it.
struct RK_DEVICE_INFO {
    uint16_t vid;
    uint16_t pid;
    uint32_t location;
    char16_t devicePath[kRkDevicePathUnits];  // byte 8
    uint32_t mode;                            // byte 532; 1: in upgrade (loader) mode
    uint32_t usbType;
    uint32_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(RK_INIT_OPTIONS) == 36, "options record");
static_assert(sizeof(RK_DEVICE_INFO) == 544, "device record");
static_assert(offsetof(RK_DEVICE_INFO, devicePath) == 8, "device path offset");
static_assert(offsetof(RK_DEVICE_INFO, mode) == 532, "mode offset");

// Mode value of a device that accepts the loader and LBA access.
constexpr uint32_t kRkModeUpgrade = 1;
constexpr int kRkSectorBytes = 512;

// Result codes of the entry points that return one: 0 success, negative failure.
enum RkResult : int {
    RK_SUCCESS = 0,
    RK_ERROR_INVALID_PARAM = -1,
    RK_ERROR_NO_DEVICE = -2,
    RK_ERROR_NOT_INITIALIZED = -3,
    RK_ERROR_IO = -4,
    RK_ERROR_NOT_SUPPORTED = -5,
};

RK_API int RK_InitializeW(RK_INIT_OPTIONS options, int logOn, const char16_t* logFolder, void* progress,
                          void* prompt);
RK_API int RK_Uninitialize();
RK_API int RK_WaitDevice(int seconds);
RK_API int RK_ScanDeviceW(RK_DEVICE_INFO** devices);
RK_API int RKD_DownloadBoot_W(const char16_t* devicePath, const char16_t* loaderPath);
RK_API int RKD_WriteLBA_W(const char16_t* devicePath, int firstSector, int sectorCount,
                          const unsigned char* data);
RK_API int RKD_ReadLBA_W(const char16_t* devicePath, int firstSector, int sectorCount, unsigned char* data);
RK_API int RK_SetFirmwareW(const char16_t* firmwarePath);
RK_API int RK_EraseFlash();
RK_API int RK_UpgradeW();
RK_API int RK_ReadCustomData(unsigned char* data, int size);
RK_API int RK_WriteCustomData(const unsigned char* data, int size);
RK_API int RK_ReadSN(unsigned char* data, int size);
RK_API int RK_WriteSN(const unsigned char* data, int size);
RK_API int RK_ReadMAC(unsigned char* data, int size);
RK_API int RK_WriteMAC(const unsigned char* data, int size);
RK_API int RK_ReadBT(unsigned char* data, int size);
RK_API int RK_WriteBT(const unsigned char* data, int size);
RK_API int RK_ReadWifi(unsigned char* data, int size);
RK_API int RK_WriteWifi(const unsigned char* data, int size);
RK_API int RK_ClearAllInfo();
RK_API int RK_ResetRockusb(int reserved1, int reserved2);
RK_API int RK_UnlockDeviceW(const char16_t* devicePath);
