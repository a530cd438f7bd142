// Handle family: initialisation, shut-down, the device list, open and close.
#include <cstring>

#include "api/DeviceHandles.h"
#include "api/SdkVersion.h"
#include "device/BaseDevice.h"
#include "device/DeviceManager.h"
#include "device/LogCustom.h"
#include "morvex_api.h"
#include "pipeline/Config.h"
#include "session/Upgrade.h"

extern "C" {

// The log is configured only while it is closed, so a second call keeps the first console setting.
// Every call still writes the banner and calls Start on the manager.
MX_API int Mx2_Initialize(void) {
    auto config = Config::shared();
    LogCustom& log = LogCustom::instance();
    if (!log.isOpen()) {
        log.setConsole(config->record().LogToConsole != 0);
        log.setPrefix("MorvexSDK");
        log.setName("MorvexSDK");
        log.Init();
    }
    // A 53-character dashed line marks where the SDK was started in the log. Mx2_Shutdown writes a
    // matching line of '='.
    MX_LOG("%s\n", std::string(53, '-').c_str());
    MX_LOG("Version: %s\n", kSdkVersion);
    DeviceManager::Get()->Start();
    return MX_STATUS_OK;
}

// Stop and Join come first, so the manager's work has ended before the upgrade state is released
// and the devices are closed. The log is closed only after all of these steps, so each of them can
// still log. The shared config is released last.
MX_API int Mx2_Shutdown(void) {
    // Existing can return null, for example when Initialize never ran. Both manager blocks are
    // then skipped, but the remaining teardown still runs.
    auto manager = DeviceManager::Existing();
    if (manager) {
        manager->Stop();
        manager->Join();
    }
    Upgrade::Release();
    if (manager) {
        // Every open device is stopped and closed before the log and the sockets go.
        manager->CloseAllDevices();
        // Drops this function's own reference before DeviceManager::Destroy.
        manager.reset();
    }
    // Clearing the table means handles given out before shutdown no longer resolve to a device.
    handles::clear();
    DeviceManager::Destroy();
    MX_LOG("%s\n", std::string(53, '=').c_str());
    LogCustom::instance().close();
    Config::releaseShared();
    return MX_STATUS_OK;
}

MX_API int Mx2_GetDeviceCount(uint32_t* count) {
    if (count == nullptr) {
        MX_LOG("count is NULL.\n");
        return MX_STATUS_NULL_POINTER;
    }
    *count = DeviceManager::Get()->GetDeviceCount();
    return MX_STATUS_OK;
}

// list and count go to the manager unchecked. Any nonzero manager result becomes
// MX_STATUS_INTERNAL_ERROR.
MX_API int Mx2_GetDeviceListInfo(MxDeviceInfo* list, uint32_t count) {
    return DeviceManager::Get()->GetDeviceInfoList(list, count) == 0 ? MX_STATUS_OK : MX_STATUS_INTERNAL_ERROR;
}

MX_API int Mx2_GetDeviceInfo(MxDeviceInfo* info, uint32_t index) {
    return DeviceManager::Get()->GetDeviceInfo(info, index) == 0 ? MX_STATUS_OK : MX_STATUS_INTERNAL_ERROR;
}

// On failure *handle is set to nullptr, so the caller never keeps an earlier value.
MX_API int Mx2_OpenDevice(const char* uri, MxDeviceHandle* handle) {
    if (handle == nullptr) {
        MX_LOG("handle is NULL.\n");
        return MX_STATUS_NULL_POINTER;
    }
    auto device = DeviceManager::Get()->OpenDevice(uri);
    if (!device) {
        *handle = nullptr;
        return MX_STATUS_INTERNAL_ERROR;
    }
    *handle = handles::add(device);
    return MX_STATUS_OK;
}

MX_API int Mx2_CloseDevice(MxDeviceHandle handle) {
    // A null handle is answered with MX_STATUS_NOT_SUPPORTED, not MX_STATUS_INVALID_HANDLE.
    if (handle == nullptr) return MX_STATUS_NOT_SUPPORTED;
    // A handle closed before, never handed out, or whose device was closed through another
    // handle (a device opened twice is closed once) names no open device.
    const auto device = handles::remove(handle);
    const auto manager = DeviceManager::Existing();
    // The handle is already removed at this point. A handle that fails this check is therefore
    // also gone, and closing it again finds nothing.
    if (!device || !manager || manager->FindOpenDevice(device.get()) != device) {
        MX_LOG("handle:%p is not an open device.\n", static_cast<void*>(handle));
        return MX_STATUS_INVALID_HANDLE;
    }
    manager->CloseDevice(device);
    return MX_STATUS_OK;
}

}  // extern "C"
