#include "DeviceManager.h"

#include <algorithm>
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

void DeviceManager::appendEntryLocked(std::unique_ptr<DeviceInfo> info) {
    info->listId = ++lastListId_;
    list_.push_back(std::move(info));
}

void DeviceManager::nameEntriesLocked() {
    for (auto& entry : list_) {
        if (entry->listId == 0) entry->listId = ++lastListId_;
    }
}

DeviceInfo* DeviceManager::findLocked(uint64_t listId) {
    for (auto& entry : list_) {
        if (entry->listId == listId) return entry.get();
    }
    return nullptr;
}

std::vector<const DeviceInfo*> DeviceManager::viewLocked() const {
    std::vector<const DeviceInfo*> view;
    view.reserve(list_.size());
    for (const auto& entry : list_) {
        if (entry->state > MX_DEVICE_STATE_UNCONNECTED) view.push_back(entry.get());
    }
    for (const auto& entry : list_) {
        if (entry->state <= MX_DEVICE_STATE_UNCONNECTED) view.push_back(entry.get());
    }
    return view;
}

void DeviceManager::mergeUsbRecordsLocked(const std::vector<UsbDeviceRecord>& records) {
    for (const auto& record : records) {
        bool found = false;
        for (auto& entry : list_) {
            if (entry->lost()) continue;  // lost while open
            if (uriEquals(*entry, record.devicePath.c_str())) {
                entry->missCount = 0;
                found = true;
                break;
            }
        }
        if (!found) appendUsbEntryLocked(record.deviceType, record.devicePath, record.transportKind);
    }
}

void DeviceManager::appendUsbEntryLocked(int32_t deviceType, const std::string& devicePath, int32_t transportKind) {
    auto info = std::make_unique<DeviceInfo>(deviceType);
    if (!info->sessions.empty()) {
        info->sessions[0].usb.transportKind = transportKind;
        info->sessions[0].setDevicePath(devicePath);
    }
    info->setUri(devicePath);
    appendEntryLocked(std::move(info));
}

// Decides, from what is known of each entry, which leave the list; every path that learns
// something of an entry (removal, arrival, open, close, loss, discovery) calls it. An entry stays
// while a device holds it or an open of it is under way. Then it leaves when its camera is gone
// or its device was lost. A camera that came back while the entry's device was open is listed
// anew once that device is lost.
void DeviceManager::settleLocked() {
    std::vector<std::pair<int32_t, std::string>> cameBack;
    for (auto& entry : list_) {
        if (entry->lost() && entry->cameBack) {
            entry->cameBack = false;
            cameBack.emplace_back(entry->deviceType, entry->uri);
        }
    }
    list_.erase(std::remove_if(list_.begin(), list_.end(),
                               [this](const std::unique_ptr<DeviceInfo>& entry) {
                                   return (entry->cameraGone || entry->lost()) && !entry->pDevice &&
                                          opening_.count(entry->listId) == 0;
                               }),
                list_.end());
    for (const auto& [type, path] : cameBack) appendUsbEntryLocked(type, path);
}

bool DeviceManager::OnMessage(const DeviceChangeEvent& event) {
    MX_LOG("type:%d deviceType:%d (0x%04x, 0x%04x) devicePath:%s\n", event.removed, event.kind, event.vid,
           event.pid, event.devicePath.c_str());
    try {
        if (event.removed == 0 && event.kind == 1) {
            if (sources_.upgrade) sources_.upgrade->OnHidArrival(event);
        } else if (event.removed == 0 && event.kind == 0) {
            const auto type =
                LookupUsbDeviceType(static_cast<uint16_t>(event.vid), static_cast<uint16_t>(event.pid));
            if (type) applyArrival(*type, event.devicePath);
        } else if (event.removed == 1 && event.kind == 0 && !event.devicePath.empty()) {
            applyRemoval(event.devicePath);
        }
    } catch (const std::exception& e) {
        MX_LOG("exception:%s\n", e.what());
    }
    MX_LOG("end\n");
    return true;
}

void DeviceManager::applyArrival(int32_t deviceType, const std::string& devicePath) {
    std::lock_guard<std::mutex> lock(listMutex_);
    for (auto& entry : list_) {
        // An entry of a camera lost while open stays until that device is closed; the camera
        // plugged back in gets an entry of its own.
        if (entry->lost() || !uriStartsWith(*entry, devicePath)) continue;
        // Back after a removal that its open device outlived: the entry stands for it again,
        // and if that device turns out lost after all, the camera is listed anew.
        if (entry->cameraGone) {
            entry->cameraGone = false;
            entry->cameBack = true;
        }
        return;
    }
    appendUsbEntryLocked(deviceType, devicePath);
}

// A removal is raised for the camera that left the bus, and is kept on its entry until the entry
// leaves. A device whose stream link is still up talks to a camera on the same path (one started
// again at once, or the one leaving before it closed its links): it is not lost by the removal,
// but its entry leaves once it is closed, unless the camera arrives again first. A device whose
// link closes is found lost by the link check.
void DeviceManager::applyRemoval(const std::string& devicePath) {
    Loss open{};
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        for (auto& entry : list_) {
            if (entry->lost() || !uriStartsWith(*entry, devicePath)) continue;
            entry->cameraGone = true;
            entry->cameBack = false;
            open = {entry->listId, entry->pDevice};
            break;
        }
        settleLocked();
    }
    if (!open.device) return;
    if (open.device->StreamLink() == LinkState::Up) {
        MX_LOG("devicePath:%s the open device is still connected: the removal is not its own.\n",
               devicePath.c_str());
        return;
    }
    bool claimed = false;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        claimed = claimLossLocked(open);
    }
    if (claimed) tellLost({open});
}

bool DeviceManager::claimLossLocked(const Loss& loss) {
    DeviceInfo* entry = findLocked(loss.listId);
    if (entry == nullptr || entry->pDevice != loss.device || entry->lost()) return false;
    entry->lossClaimed = true;
    return true;
}

// The device is told first, so that once the list shows it lost its reads fail too. Sessions are
// told outside the list lock: they stop their pipelines, which log and wait.
void DeviceManager::tellLost(const std::vector<Loss>& claimed) {
    for (const auto& loss : claimed) loss.device->NotifyConnectStatus(1);
    std::lock_guard<std::mutex> lock(listMutex_);
    for (const auto& loss : claimed) {
        DeviceInfo* entry = findLocked(loss.listId);
        if (entry != nullptr && entry->pDevice == loss.device) entry->state = MX_DEVICE_STATE_UNCONNECTED;
    }
    settleLocked();
}

void DeviceManager::logNotFoundLocked(const char* uri) {
    MX_LOG("uri:%s is not found in the device list.\n", uri);
    for (const auto& entry : list_) MX_LOG("uri:%s is found in the device list.\n", entry->uri);
}

std::shared_ptr<BaseDevice> DeviceManager::OpenDevice(const char* uri) {
    if (uri == nullptr) {
        MX_LOG("uri:%s is invalid.\n", "(null)");
        return nullptr;
    }
    std::lock_guard<std::mutex> oneOpen(openMutex_);
    std::unique_ptr<DeviceInfo> wanted;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        const std::size_t askedLen = strnlen(uri, kUriCapacity);
        for (auto& entry : list_) {
            const std::size_t entryLen = strnlen(entry->uri, kUriCapacity);
            const int cmp = std::strncmp(entry->uri, uri, kUriCapacity);
            MX_LOG("uri:%s %s is found in the device list.%d %d %d %d  \n", uri, entry->uri,
                   static_cast<int>(entryLen), static_cast<int>(askedLen), cmp, entry->state);
            if (entryLen != askedLen || cmp != 0 || entry->state <= MX_DEVICE_STATE_UNCONNECTED ||
                entry->lossClaimed)
                continue;
            if (entry->pDevice) return entry->pDevice;
            wanted = std::make_unique<DeviceInfo>(*entry);
            opening_.insert(entry->listId);
            break;
        }
        if (!wanted) {
            logNotFoundLocked(uri);
            return nullptr;
        }
    }
    // The camera is opened outside the list lock: list calls never wait for it.
    auto device = sources_.makeDevice ? sources_.makeDevice(*wanted) : std::make_shared<BaseDevice>(*wanted);
    const int rc = device ? device->OpenSessions() : -1;
    const LinkState link = rc == 0 ? device->StreamLink() : LinkState::Unknown;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        opening_.erase(wanted->listId);
        DeviceInfo* entry = findLocked(wanted->listId);
        // A removal raised during the open names what was opened only when its link is not up;
        // otherwise it stays on the entry, which leaves when the device is closed.
        const bool reachedTheCameraGone = entry != nullptr && entry->cameraGone && link != LinkState::Up;
        if (rc == 0 && entry != nullptr && !entry->lost() && !reachedTheCameraGone) {
            entry->state = MX_DEVICE_STATE_OPENED;
            entry->pDevice = device;
            entry->heartbeatMisses = 0;
            return device;
        }
        settleLocked();
        logNotFoundLocked(uri);
    }
    // A failed open is not kept: the next open builds the device again.
    if (device) device->CloseSessions();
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
            if (!(*it)->lost()) {
                (*it)->state = MX_DEVICE_STATE_PRESENT;
                (*it)->cameBack = false;  // the entry stands for the camera that came back
            }
            break;
        }
        settleLocked();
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
    const auto view = viewLocked();
    const std::size_t n = std::min<std::size_t>(capacity, view.size());
    for (std::size_t i = 0; i < n; ++i) list[i] = view[i]->toPublic();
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
    *info = viewLocked()[index]->toPublic();
    return 0;
}

void DeviceManager::CheckOpenDevices() {
    struct Probe {
        uint64_t listId;
        std::shared_ptr<BaseDevice> device;
        bool network;
        bool askHeartbeat;
        bool missed;
        LinkState link;
    };
    std::vector<Probe> probes;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        for (const auto& entry : list_) {
            if (!entry->pDevice || entry->lost()) continue;
            const bool network = entry->deviceType == VEXA_P || entry->deviceType == VEXA_Plite;
            const bool ask = network && entry->heartbeatMisses < kMaxMissedHeartbeats &&
                             entry->state == MX_DEVICE_STATE_OPENED;
            probes.push_back({entry->listId, entry->pDevice, network, ask, false, LinkState::Unknown});
        }
    }
    for (auto& probe : probes) {
        if (probe.askHeartbeat) {
            char sn[64] = {};
            probe.missed = probe.device->GetSN(sn, 63) != 0;
        }
        probe.link = probe.device->StreamLink();
    }
    std::vector<Loss> claimed;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        for (const auto& probe : probes) {
            DeviceInfo* entry = findLocked(probe.listId);
            // Closed, or found lost by someone else, while it was looked at.
            if (entry == nullptr || entry->pDevice != probe.device || entry->lost()) continue;
            if (probe.askHeartbeat) {
                // Five misses in a row mark the camera, not five in its lifetime. Only lost answers
                // count: a pass in which discovery heard no announcement (it ages an open camera
                // in missCount, which the heartbeat sets) is not one.
                entry->heartbeatMisses =
                    probe.missed ? std::min(entry->heartbeatMisses + 1, kMaxMissedHeartbeats) : 0;
                entry->missCount = entry->heartbeatMisses;
                if (probe.missed) MX_LOG(" pDeviceInfo->missCount %d  \n", entry->missCount);
            }
            if (probe.network && entry->heartbeatMisses >= kMaxMissedHeartbeats) {
                MX_LOG(" Unconnected \n");
            } else if (probe.link == LinkState::Down) {
                MX_LOG("uri:%s the stream link is closed: Unconnected\n", entry->uri);
            } else {
                continue;
            }
            if (claimLossLocked({probe.listId, probe.device}))
                claimed.push_back({probe.listId, probe.device});
        }
    }
    if (!claimed.empty()) tellLost(claimed);
}

void DeviceManager::Run() {
    using Clock = std::chrono::steady_clock;
    // Checks keep a fixed cadence rather than pausing after each: a heartbeat that waits out a
    // silent camera's reply does not stretch the time in which five misses mark it unconnected.
    auto next = Clock::now() + kCheckPeriod;
    while (SleepFor(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()))) {
        CheckOpenDevices();
        if (sources_.network) {
            std::lock_guard<std::mutex> lock(listMutex_);
            sources_.network->UpdateDeviceListInfo(list_);
            nameEntriesLocked();
            settleLocked();
        }
        // A pass that overran its period is followed by the next at once, not by a burst of them.
        next = std::max(next + kCheckPeriod, Clock::now());
    }
}
