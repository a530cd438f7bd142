/*
 * Keeps a process-wide map from device index to handle, plus the handle opened last. Every read
 * and update takes one mutex, so the map and the last handle change together.
 */
#include "SingleDevice.h"

#include <map>
#include <mutex>

namespace single {
namespace {
struct Handles {
    std::mutex mutex;
    std::map<int32_t, MxDeviceHandle> byIndex;
    MxDeviceHandle last = nullptr;
};

// A function-local static is built on first use, so the table exists before any caller reaches it.
Handles& handles() {
    static Handles h;
    return h;
}
}  // namespace

MxDeviceHandle handleFor(int32_t deviceIndex) {
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    const auto it = h.byIndex.find(deviceIndex);
    return it != h.byIndex.end() ? it->second : h.last;
}

MxDeviceHandle lastHandle() {
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.last;
}

void remember(int32_t deviceIndex, MxDeviceHandle handle) {
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.byIndex[deviceIndex] = handle;
    h.last = handle;
}

void forget(int32_t deviceIndex) {
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    const auto it = h.byIndex.find(deviceIndex);
    // The index addressed its own camera, or (never opened) the camera opened last.
    const MxDeviceHandle addressed = it != h.byIndex.end() ? it->second : h.last;
    if (it != h.byIndex.end()) h.byIndex.erase(it);
    // Example: index 0 opened A, then index 1 opened B. forget(0) erases A and keeps B as last.
    // forget(2) on a never-opened index takes B as addressed and clears last. forget(1) erases B
    // and clears last, leaving no fallback.
    if (h.last == addressed) h.last = nullptr;
}

void forgetAll() {
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.byIndex.clear();
    h.last = nullptr;
}

}  // namespace single
