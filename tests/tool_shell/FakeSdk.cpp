/*
 * Keeps all scripted SDK state behind one mutex. Tests fill in statuses, property bytes,
 * calibrations, measuring ranges, scalar values, device-count sequences and device holds. The fake
 * Mx functions call record, value, nextDeviceCount, measuringRange and propertyRead. record logs
 * each call, takes its status from the most specific script entry and can block the caller while
 * its device is held. propertyRead records first, then builds a reply from property bytes,
 * calibrations or measuring ranges and copies it into the caller's buffer.
 */
#include "FakeSdk.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// A function-local static is created once on first use and lives for the whole test run. Test
// fixtures therefore call reset() in SetUp.
FakeSdk& FakeSdk::instance() {
    static FakeSdk fake;
    return fake;
}

// Returns every script to its starting state: default status 0 and a device-count sequence of {1}.
// Clearing the holds and notifying wakes any thread blocked in record, because its wait predicate
// now holds.
void FakeSdk::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    defaultStatus_ = 0;
    statuses_.clear();
    deviceStatuses_.clear();
    properties_.clear();
    propertyStatuses_.clear();
    calibrations_.clear();
    ranges_.clear();
    values_.clear();
    // Restoring {1} keeps counts_ non-empty, so nextDeviceCount has an element to return after a
    // reset.
    counts_ = {1};
    countIndex_ = 0;
    holds_.clear();
    released_.notify_all();
}

// The scripts stay, so a test can set up answers, run a step, clear the log and then check only
// the calls that follow.
void FakeSdk::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// Returns a copy taken under the lock, so a test can iterate it while other threads go on
// recording.
std::vector<SdkCall> FakeSdk::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeSdk::functions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const auto& c : calls_)
        names.push_back(c.function);
    return names;
}

int FakeSdk::count(const std::string& function) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const SdkCall& c) { return c.function == function; }));
}

void FakeSdk::setDefaultStatus(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultStatus_ = status;
}

void FakeSdk::setStatus(const std::string& function, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_[function] = status;
}

// This entry beats the function-wide one and the default in statusOf.
void FakeSdk::setStatus(const std::string& function, int32_t device, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    deviceStatuses_[{function, device}] = status;
}

void FakeSdk::setProperty(uint32_t id, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    properties_[id] = std::move(bytes);
}

void FakeSdk::setPropertyStatus(uint32_t id, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    propertyStatuses_[id] = status;
}

void FakeSdk::setCalibration(uint32_t selector, std::vector<double> values) {
    std::lock_guard<std::mutex> lock(mutex_);
    calibrations_[selector] = std::move(values);
}

void FakeSdk::setMeasuringRange(int group, const MxMeasuringRange& range) {
    std::lock_guard<std::mutex> lock(mutex_);
    ranges_[group] = range;
}

void FakeSdk::setValue(const std::string& function, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[function] = value;
}

void FakeSdk::setDeviceCounts(std::vector<uint32_t> counts) {
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = std::move(counts);
    // The sequence restarts from its first element.
    countIndex_ = 0;
}

void FakeSdk::holdDevice(int32_t device, int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    holds_[device] = ms;
}

// The wait predicate in record becomes true for every device, so all blocked calls return their
// status.
void FakeSdk::releaseDevices() {
    std::lock_guard<std::mutex> lock(mutex_);
    holds_.clear();
    released_.notify_all();
}

// Must be called with mutex_ held, as record does. The order is: (function, device), then
// function, then default. For example, with setStatus("MxOpenDevice", 1, -3) and
// setStatus("MxOpenDevice", -2), device 1 gets -3 and device 0 gets -2.
int FakeSdk::statusOf(const std::string& function, int32_t device) const {
    const auto byDevice = deviceStatuses_.find({function, device});
    if (byDevice != deviceStatuses_.end()) return byDevice->second;
    const auto it = statuses_.find(function);
    return it != statuses_.end() ? it->second : defaultStatus_;
}

// The status is chosen and the call logged before any wait, so a test sees a held call in the log
// while its caller is still blocked. A unique_lock is needed because the condition variable
// releases the mutex while waiting, which lets releaseDevices and other threads' calls run.
int FakeSdk::record(SdkCall call) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int32_t device = call.device;
    const int status = statusOf(call.function, device);
    calls_.push_back(std::move(call));
    const auto hold = holds_.find(device);
    if (hold != holds_.end()) {
        // The predicate is true once the device's entry is gone, after releaseDevices or reset. A
        // negative hold waits for exactly that. A hold of ms >= 0 also gives up after ms
        // milliseconds.
        const auto heldDevice = [this, device] { return holds_.count(device) == 0; };
        if (hold->second < 0)
            released_.wait(lock, heldDevice);
        else
            released_.wait_for(lock, std::chrono::milliseconds(hold->second), heldDevice);
    }
    return status;
}

bool FakeSdk::value(const std::string& function, int64_t* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = values_.find(function);
    if (it == values_.end()) return false;
    *out = it->second;
    return true;
}

uint32_t FakeSdk::nextDeviceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The index is clamped to the last element, so that element repeats. For example, counts {0,
    // 2} give 0, 2, 2, 2 on successive calls.
    const uint32_t n = counts_[std::min(countIndex_, counts_.size() - 1)];
    ++countIndex_;
    return n;
}

bool FakeSdk::measuringRange(int group, MxMeasuringRange* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = ranges_.find(group);
    if (it == ranges_.end()) return false;
    *out = it->second;
    return true;
}

namespace {
// Replies for these ids are cut to the caller's size word in propertyRead. All other ids are
// written in full.
bool isTextId(uint32_t id) {
    return id == 5 || id == 6 || id == 7 || id == 0xF000000Au || id == 0xF0000019u;
}
}  // namespace

int FakeSdk::propertyRead(int32_t device, int32_t id, void* buffer, int32_t* size) {
    const auto uid = static_cast<uint32_t>(id);
    // The size word on entry is recorded as the call's size.
    SdkCall call{"MxGetProperty", device, uid, *size, {}, {}};
    // The preset bytes a caller put in (range group, selectors) travel with the call, as far as
    // the size word reaches (the callers keep it within their buffers).
    const int32_t shown = uid == 0xF0000004u ? 4 : std::min<int32_t>(std::max<int32_t>(*size, 1), 128);
    const auto* in = static_cast<const uint8_t*>(buffer);
    call.bytes.assign(in, in + shown);
    // record takes the mutex itself, so it runs before the block below locks again. The mutex is
    // not recursive.
    int status = record(call);
    std::vector<uint8_t> reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto st = propertyStatuses_.find(uid);
        // A property status replaces the one record chose from the function and device scripts.
        if (st != propertyStatuses_.end()) status = st->second;
        const auto it = properties_.find(uid);
        if (it != properties_.end()) reply = it->second;
        if (uid == 0xF0000004u) {
            uint32_t selector = 0;
            // The selector is the first 4 bytes of the caller's buffer, in native byte order.
            std::memcpy(&selector, in, sizeof selector);
            const auto cal = calibrations_.find(selector);
            if (cal != calibrations_.end()) {
                // The reply is 4 zero bytes followed by 72 bytes of doubles, which is room for
                // nine. Extra doubles are dropped and missing ones stay zero. For example, 3
                // doubles copy 24 bytes. A calibration for the selector replaces any setProperty
                // bytes.
                reply.assign(4 + 72, 0);
                std::memcpy(reply.data() + 4, cal->second.data(),
                            std::min<size_t>(72, 8 * cal->second.size()));
            }
        }
    }
    // On failure the buffer and *size are left exactly as the caller passed them.
    if (status != 0) return status;
    if (uid == 0xF0000003u) {
        MxMeasuringRange r{};
        // The range group is the buffer's first byte. measuringRange locks the mutex, which is why
        // this runs after the block above has released it.
        if (measuringRange(in[0], &r))
            reply.assign(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
    }
    size_t n = reply.size();
    // Text ids are cut to the size word, with a negative size counting as 0. A 200-byte text with
    // size 63 yields 63 bytes.
    if (isTextId(uid)) n = std::min(n, static_cast<size_t>(std::max<int32_t>(*size, 0)));
    // Fixed records are written whole, whatever the size word says, as the SDK does.
    if (uid == 0xF0000004u && n > 4) {
        // The caller's 4 selector bytes are kept and only the data after them is written.
        std::memcpy(static_cast<uint8_t*>(buffer) + 4, reply.data() + 4, n - 4);
    } else if (n > 0) {
        std::memcpy(buffer, reply.data(), n);
    }
    *size = static_cast<int32_t>(n);
    return 0;
}
