// The process-wide device list: USB cameras from enumeration and hot-plug, network cameras from
// discovery. Opens devices by uri and checks open network cameras on its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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
    // The listed entries, those that are counted first: an index below the count is a counted
    // camera.
    int GetDeviceInfoList(MxDeviceInfo* list, uint32_t capacity);
    int GetDeviceInfo(MxDeviceInfo* info, uint32_t index);

    // The open device with this address, or null when it is no longer in the list.
    std::shared_ptr<BaseDevice> FindOpenDevice(const BaseDevice* device);
    // Stops and closes every open device (shut-down).
    void CloseAllDevices();
    // One look at every open device, as the manager's thread takes it: the heartbeat of open
    // network cameras and the stream link of every device. A device found lost is told so, then
    // shown unconnected.
    void CheckOpenDevices();

protected:
    void Run() override;

private:
    // The list lock is held only to read or change the list: every exchange with a camera (open,
    // heartbeat, close, telling a device it is lost) runs outside it.
    struct Loss {
        uint64_t listId;
        std::shared_ptr<BaseDevice> device;
    };
    void mergeUsbRecordsLocked(const std::vector<UsbDeviceRecord>& records);
    void appendEntryLocked(std::unique_ptr<DeviceInfo> info);
    void appendUsbEntryLocked(int32_t deviceType, const std::string& devicePath,
                              int32_t transportKind = kTransportDirectShow);
    void nameEntriesLocked();
    DeviceInfo* findLocked(uint64_t listId);
    std::vector<const DeviceInfo*> viewLocked() const;
    void logNotFoundLocked(const char* uri);
    void applyArrival(int32_t deviceType, const std::string& devicePath);
    void applyRemoval(const std::string& devicePath);
    // The one place that decides which entries leave the list (see the definition).
    void settleLocked();
    // True when this call claimed the loss of the device its entry holds: only the claimer tells it.
    bool claimLossLocked(const Loss& loss);
    // Tells the claimed devices they are lost, then shows their entries lost.
    void tellLost(const std::vector<Loss>& claimed);
    static bool uriEquals(const DeviceInfo& info, const char* uri);
    static bool uriStartsWith(const DeviceInfo& info, const std::string& path);

    DeviceSources sources_;
    std::mutex openMutex_;  // one open at a time; taken before the list lock, never inside it
    std::mutex listMutex_;
    std::vector<std::unique_ptr<DeviceInfo>> list_;
    uint64_t lastListId_ = 0;     // guarded by listMutex_
    std::set<uint64_t> opening_;  // entries being opened; guarded by listMutex_
    std::atomic<bool> rescan_{true};
};
