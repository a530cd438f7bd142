#include "DeviceManager.h"

#include <cstring>

#include "BaseDevice.h"
#include "LogCustom.h"
#include "platforms/UsbIds.h"

namespace {
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<DeviceManager>& instanceSlot() {
    static std::shared_ptr<DeviceManager> manager;
    return manager;
}
}  // namespace

std::shared_ptr<DeviceManager> DeviceManager::Get() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_shared<DeviceManager>(makeHostDeviceSources());
    return slot;
}

std::shared_ptr<DeviceManager> DeviceManager::Existing() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    return instanceSlot();
}

void DeviceManager::Destroy() {
    std::shared_ptr<DeviceManager> manager;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        manager.swap(instanceSlot());
    }
    // The last holder (this call, or an API call still in flight) runs the destructor.
}

DeviceManager::DeviceManager(DeviceSources sources) : StoppableThread("DeviceManager"), sources_(std::move(sources)) {
    if (sources_.upgrade) sources_.upgrade->OnManagerStart();
    if (sources_.usb) {
        const auto records = sources_.usb->enumerate();
        std::lock_guard<std::mutex> lock(listMutex_);
        mergeUsbRecordsLocked(records);
    }
    if (sources_.network) sources_.network->Start();
    if (sources_.usb) {
        if (!sources_.usb->watch([this](const DeviceChangeEvent& e) { return OnMessage(e); })) {
            MX_LOG("hot-plug detection is not available.\n");
        }
    }
}

DeviceManager::~DeviceManager() {
    StopAndJoin();
    if (sources_.usb) sources_.usb->unwatch();
    if (sources_.network) sources_.network->Stop();
    CloseAllDevices();
    std::lock_guard<std::mutex> lock(listMutex_);
    list_.clear();
}

bool DeviceManager::uriEquals(const DeviceInfo& info, const char* uri) {
    return std::strncmp(info.uri, uri, kUriCapacity) == 0;
}

bool DeviceManager::uriStartsWith(const DeviceInfo& info, const std::string& path) {
    return std::strncmp(info.uri, path.c_str(), std::min(path.size(), kUriCapacity)) == 0;
}

void DeviceManager::appendEntryLocked(std::unique_ptr<DeviceInfo> info) { list_.push_back(std::move(info)); }

void DeviceManager::mergeUsbRecordsLocked(const std::vector<UsbDeviceRecord>& records) {
    for (const auto& record : records) {
        bool found = false;
        for (auto& entry : list_) {
            if (entry->state == MX_DEVICE_STATE_UNCONNECTED) continue;  // lost while open
            if (uriEquals(*entry, record.devicePath.c_str())) {
                entry->missCount = 0;
                found = true;
                break;
            }
        }
        if (found) continue;
        auto info = std::make_unique<DeviceInfo>(record.deviceType);
        if (!info->sessions.empty()) {
            info->sessions[0].usb.transportKind = record.transportKind;
            info->sessions[0].setDevicePath(record.devicePath);
        }
        info->setUri(record.devicePath);
        appendEntryLocked(std::move(info));
    }
}

bool DeviceManager::OnMessage(const DeviceChangeEvent& event) {
    MX_LOG("type:%d deviceType:%d (0x%04x, 0x%04x) devicePath:%s\n", event.removed, event.kind, event.vid,
           event.pid, event.devicePath.c_str());
    std::shared_ptr<BaseDevice> lost;
    try {
        if (event.removed == 0 && event.kind == 1) {
            if (sources_.upgrade) sources_.upgrade->OnHidArrival(event);
        } else if (event.removed == 0 && event.kind == 0) {
            const auto type =
                LookupUsbDeviceType(static_cast<uint16_t>(event.vid), static_cast<uint16_t>(event.pid));
            if (type) {
                std::lock_guard<std::mutex> lock(listMutex_);
                bool known = false;
                for (const auto& entry : list_) {
                    // An entry of a camera lost while open stays until that device is closed; the
                    // camera plugged back in gets an entry of its own.
                    if (entry->state == MX_DEVICE_STATE_UNCONNECTED) continue;
                    if (uriStartsWith(*entry, event.devicePath)) {
                        known = true;
                        break;
                    }
                }
                if (!known) {
                    auto info = std::make_unique<DeviceInfo>(*type);
                    if (!info->sessions.empty()) {
                        info->sessions[0].usb.transportKind = kTransportDirectShow;
                        info->sessions[0].setDevicePath(event.devicePath);
                    }
                    info->setUri(event.devicePath);
                    appendEntryLocked(std::move(info));
                }
            }
        } else if (event.removed == 1 && event.kind == 0) {
            std::lock_guard<std::mutex> lock(listMutex_);
            for (auto it = list_.begin(); it != list_.end(); ++it) {
                if ((*it)->state == MX_DEVICE_STATE_UNCONNECTED) continue;  // gone already
                if (!uriStartsWith(**it, event.devicePath)) continue;
                if ((*it)->pDevice) {
                    (*it)->state = MX_DEVICE_STATE_UNCONNECTED;
                    lost = (*it)->pDevice;
                } else {
                    list_.erase(it);
                }
                break;
            }
        }
    } catch (const std::exception& e) {
        MX_LOG("exception:%s\n", e.what());
    }
    // Sessions are told outside the list lock: they stop their pipelines, which log and wait.
    if (lost) lost->NotifyConnectStatus(1);
    MX_LOG("end\n");
    return true;
}

std::shared_ptr<BaseDevice> DeviceManager::OpenDevice(const char* uri) {
    if (uri == nullptr) {
        MX_LOG("uri:%s is invalid.\n", "(null)");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(listMutex_);
    const std::size_t askedLen = strnlen(uri, kUriCapacity);
    for (auto& entry : list_) {
        const std::size_t entryLen = strnlen(entry->uri, kUriCapacity);
        const int cmp = std::strncmp(entry->uri, uri, kUriCapacity);
        MX_LOG("uri:%s %s is found in the device list.%d %d %d %d  \n", uri, entry->uri, static_cast<int>(entryLen),
               static_cast<int>(askedLen), cmp, entry->state);
        if (entryLen != askedLen || cmp != 0 || entry->state <= MX_DEVICE_STATE_UNCONNECTED) continue;
        if (entry->pDevice) return entry->pDevice;
        auto device =
            sources_.makeDevice ? sources_.makeDevice(*entry) : std::make_shared<BaseDevice>(*entry);
        if (!device) break;
        const int rc = device->OpenSessions();
        if (rc == 0) {
            entry->state = MX_DEVICE_STATE_OPENED;
            entry->pDevice = device;
            return device;
        }
        // A failed open is not kept: the next open builds the device again.
        device->CloseSessions();
        break;
    }
    MX_LOG("uri:%s is not found in the device list.\n", uri);
    for (const auto& entry : list_) MX_LOG("uri:%s is found in the device list.\n", entry->uri);
    return nullptr;
}

void DeviceManager::CloseDevice(const std::shared_ptr<BaseDevice>& device) {
    if (!device) return;
    bool listed = false;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        for (auto it = list_.begin(); it != list_.end(); ++it) {
            if ((*it)->pDevice != device) continue;
            listed = true;
            (*it)->pDevice.reset();
            if ((*it)->state == MX_DEVICE_STATE_UNCONNECTED) {
                list_.erase(it);
            } else {
                (*it)->state = MX_DEVICE_STATE_PRESENT;
            }
            break;
        }
    }
    // A device that is no longer listed was closed before: closing it again does nothing.
    if (listed) device->CloseSessions();
}

std::shared_ptr<BaseDevice> DeviceManager::FindOpenDevice(const BaseDevice* device) {
    if (device == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(listMutex_);
    for (const auto& entry : list_) {
        if (entry->pDevice.get() == device) return entry->pDevice;
    }
    return nullptr;
}

void DeviceManager::CloseAllDevices() {
    std::vector<std::shared_ptr<BaseDevice>> open;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        for (auto& entry : list_) {
            if (entry->pDevice) open.push_back(entry->pDevice);
        }
    }
    for (auto& device : open) CloseDevice(device);
}

uint32_t DeviceManager::GetDeviceCount() {
    std::vector<UsbDeviceRecord> records;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        uint32_t count = 0;
        for (const auto& entry : list_) count += entry->state > MX_DEVICE_STATE_UNCONNECTED ? 1 : 0;
        if (count != 0 || !rescan_.load() || !sources_.usb) {
            rescan_.store(false);
            return count;
        }
    }
    records = sources_.usb->enumerate();
    std::lock_guard<std::mutex> lock(listMutex_);
    mergeUsbRecordsLocked(records);
    return 0;
}

int DeviceManager::GetDeviceInfoList(MxDeviceInfo* list, uint32_t capacity) {
    if (list == nullptr) {
        MX_LOG("pDevicesList is NULL.\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(listMutex_);
    const std::size_t n = std::min<std::size_t>(capacity, list_.size());
    for (std::size_t i = 0; i < n; ++i) list[i] = list_[i]->toPublic();
    return 0;
}

int DeviceManager::GetDeviceInfo(MxDeviceInfo* info, uint32_t index) {
    if (info == nullptr) {
        MX_LOG("pDevices is NULL.\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(listMutex_);
    if (index >= list_.size()) {
        MX_LOG("deviceCount:%d is invalid.\n", static_cast<int>(index));
        return -1;
    }
    *info = list_[index]->toPublic();
    return 0;
}

void DeviceManager::checkNetworkDevicesLocked() {
    for (auto& entry : list_) {
        if (entry->deviceType != VEXA_P && entry->deviceType != VEXA_Plite) continue;
        if (!entry->pDevice || entry->state == MX_DEVICE_STATE_UNCONNECTED) continue;
        if (entry->missCount < kMaxMissedHeartbeats && entry->state == MX_DEVICE_STATE_OPENED) {
            char sn[64] = {};
            if (entry->pDevice->GetSN(sn, 63) != 0) {
                entry->missCount = std::min(entry->missCount + 1, kMaxMissedHeartbeats);
                MX_LOG(" pDeviceInfo->missCount %d  \n", entry->missCount);
            } else {
                entry->missCount = 0;  // five misses in a row mark the camera, not five in its lifetime
            }
        }
        if (entry->missCount >= kMaxMissedHeartbeats) {
            MX_LOG(" Unconnected \n");
            entry->state = MX_DEVICE_STATE_UNCONNECTED;
            entry->pDevice->NotifyConnectStatus(1);
        }
    }
}

void DeviceManager::Run() {
    while (SleepFor(kCheckPeriod)) {
        {
            std::lock_guard<std::mutex> lock(listMutex_);
            checkNetworkDevicesLocked();
        }
        if (sources_.network) {
            std::lock_guard<std::mutex> lock(listMutex_);
            sources_.network->UpdateDeviceListInfo(list_);
        }
    }
}
