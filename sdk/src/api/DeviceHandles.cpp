/*
 * Keeps one process-wide map from handle numbers to weak device references under a single mutex.
 * add issues a fresh number, remove and clear forget entries, and check turns a handle into its
 * device and session only while the device is alive and is still the one the device manager has
 * open.
 */
#include "DeviceHandles.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "device/BaseDevice.h"
#include "device/DeviceManager.h"

namespace handles {
namespace {
struct Registry {
    std::mutex mutex;
    uintptr_t next = 0x1000;
    std::unordered_map<uintptr_t, std::weak_ptr<BaseDevice>> live;
};

Registry& registry() {
    static Registry r;
    return r;
}

uintptr_t keyOf(MxDeviceHandle handle) { return reinterpret_cast<uintptr_t>(handle); }
}  // namespace

MxDeviceHandle add(const std::shared_ptr<BaseDevice>& device) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Numbers rise by 0x10 from 0x1000, so the first handle is 0x1010 and none is handed out
    // twice.
    const uintptr_t key = (r.next += 0x10);
    r.live[key] = device;
    return reinterpret_cast<MxDeviceHandle>(key);
}

std::shared_ptr<BaseDevice> remove(MxDeviceHandle handle) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(keyOf(handle));
    if (it == r.live.end()) return nullptr;
    auto device = it->second.lock();
    r.live.erase(it);
    return device;
}

void clear() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.clear();
}

Checked check(MxDeviceHandle handle, int sessionIndex) {
    Checked out;
    // Each failing step returns out as it was built, so its status stays MX_STATUS_INVALID_HANDLE.
    if (handle == nullptr) return out;
    std::shared_ptr<BaseDevice> device;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.live.find(keyOf(handle));
        if (it == r.live.end()) return out;
        device = it->second.lock();
    }
    if (!device) return out;
    auto manager = DeviceManager::Get();
    // This passes only when the manager, asked for this device, hands back this same object. A
    // device it no longer has open fails the check even while this handle's weak reference can
    // still lock it.
    if (manager->FindOpenDevice(device.get()) != device) return out;
    BaseSession* session = device->GetSession(sessionIndex);
    if (session == nullptr) return out;
    out.device = std::move(device);
    out.session = session;
    out.status = MX_STATUS_OK;
    return out;
}

}  // namespace handles
