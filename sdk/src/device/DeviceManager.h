// The process-wide device list: USB cameras from enumeration and hot-plug, network cameras from
// discovery. Opens devices by uri and checks open network cameras on its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceSources.h"
#include "StoppableThread.h"
#include "morvex_api.h"
#include "types.h"

class BaseDevice;

class DeviceManager : public StoppableThread {
public:
    static constexpr int kMaxMissedHeartbeats = 5;
    static constexpr std::chrono::milliseconds kCheckPeriod{500};

    explicit DeviceManager(DeviceSources sources);
    ~DeviceManager() override;

    // The process-wide instance, created on first use; Destroy ends it (a later Get makes a new one).
    static std::shared_ptr<DeviceManager> Get();
    static std::shared_ptr<DeviceManager> Existing();
    static void Destroy();

    bool OnMessage(const DeviceChangeEvent& event);
    std::shared_ptr<BaseDevice> OpenDevice(const char* uri);
    void CloseDevice(const std::shared_ptr<BaseDevice>& device);
    uint32_t GetDeviceCount();
    int GetDeviceInfoList(MxDeviceInfo* list, uint32_t capacity);
    int GetDeviceInfo(MxDeviceInfo* info, uint32_t index);

    // The open device with this address, or null when it is no longer in the list.
    std::shared_ptr<BaseDevice> FindOpenDevice(const BaseDevice* device);
    // Stops and closes every open device (shut-down).
    void CloseAllDevices();

protected:
    void Run() override;

private:
    void mergeUsbRecordsLocked(const std::vector<UsbDeviceRecord>& records);
    void appendEntryLocked(std::unique_ptr<DeviceInfo> info);
    void checkNetworkDevicesLocked();
    static bool uriEquals(const DeviceInfo& info, const char* uri);
    static bool uriStartsWith(const DeviceInfo& info, const std::string& path);

    DeviceSources sources_;
    std::mutex listMutex_;
    std::vector<std::unique_ptr<DeviceInfo>> list_;
    std::atomic<bool> rescan_{true};
};
