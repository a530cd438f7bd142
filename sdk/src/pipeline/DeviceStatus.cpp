/*
 * Keeps the 34-byte status record behind mutex_ beside three atomic flags; reset() opens a session
 * and publish() replaces the record whole with each status block.
 */
#include "DeviceStatus.h"

#include <algorithm>
#include <cstring>

#include "device/LogCustom.h"

void DeviceStatus::reset() {
    Record fresh{};
    fresh[32] = 0xFF;
    fresh[33] = 0xFF;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record_ = fresh;
    }
    seen_.store(false);
    deviceSync_.store(true);
    firstBufferPending_.store(true);
}

DeviceStatus::Record DeviceStatus::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}

void DeviceStatus::publish(const uint8_t* payload, std::size_t length, bool lastByteTo27) {
    // The exchange lets only the first of publish() and settleFirstBuffer() in a session act,
    // deciding whether DeviceSync ends on or off.
    if (firstBufferPending_.exchange(false)) {
        deviceSync_.store(true);
        MX_LOG("set DeviceSync true only once\n");
    }
    Record built{};
    if (payload != nullptr) {
        // A short payload leaves the rest zero, bytes past 34 are dropped, and a null payload
        // still publishes an all-zero record.
        std::memcpy(built.data(), payload, std::min(length, kRecordSize));
        if (lastByteTo27 && length > 0) built[27] = payload[length - 1];
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record_ = built;
    }
    seen_.store(true);
}

bool DeviceStatus::settleFirstBuffer() {
    if (!firstBufferPending_.exchange(false)) return false;
    deviceSync_.store(false);
    MX_LOG("set DeviceSync false only once\n");
    return true;
}
