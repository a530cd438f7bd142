/*
 * Models the camera's side of an upgrade. Commands announce an image, whose checksum and size are
 * checked against a file on the drive, and then give the go-ahead. Each read advances the reported
 * state by one step. Configured faults can freeze progress at a state or fake a reboot that ends
 * all answers. Every member runs under one mutex.
 */
#include "UpgradeFlow.h"

#include <fstream>
#include <vector>

namespace vcam {

UpgradeFlow::UpgradeFlow(std::string driveRoot) : driveRoot_(std::move(driveRoot)) {}

UpgradeFlow::UpgradeFlow(std::string driveRoot, Faults faults)
    : driveRoot_(std::move(driveRoot)), faults_(faults) {}

void UpgradeFlow::setDriveRoot(std::string root) {
    std::lock_guard<std::mutex> lock(mutex_);
    driveRoot_ = std::move(root);
}

void UpgradeFlow::setFaults(Faults faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
}

// An image of 512 bytes or fewer sums to 0, and a byte 0xFF after the head adds -1. A negative
// size never matches.
bool UpgradeFlow::imageMatches(const std::string& path, int32_t checksum, int32_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The head is 512 bytes; the checksum adds every later byte as a signed byte, modulo 2^32.
    std::vector<char> buffer(1 << 16);
    uint64_t total = 0;
    uint32_t sum = 0;
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const auto n = static_cast<uint64_t>(in.gcount());
        for (uint64_t i = 0; i < n; ++i)
            if (total + i >= 512)
                sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(buffer[i])));
        total += n;
    }
    return size >= 0 && total == static_cast<uint64_t>(size) && sum == static_cast<uint32_t>(checksum);
}

// State 2 rejects the image when the failCheck fault is set. State 3 grants the go-ahead only
// after an accepted announcement. Other states are ignored.
void UpgradeFlow::command(uint8_t state, int32_t checksum, int32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (state) {
        case 1:  // into the upgrade state: nothing announced yet
            announced_ = accepted_ = goAhead_ = rebooted_ = false;
            current_ = Report{};
            break;
        case 2:
            announced_ = true;
            accepted_ = !faults_.failCheck && imageMatches(driveRoot_ + kImagePath, checksum, size);
            break;
        case 3:
            goAhead_ = announced_ && accepted_;
            break;
        default:
            break;
    }
}

// Without an announcement the state stays put. Otherwise it goes 0, 1, then 2 with value 1 when
// the image was accepted and 0 when not, and stays at 2 until the go-ahead. With a step of 25,
// progress would run 25, 50, 75, then {4, 1}, {5, 1}, {6, 1}, where it stops.
UpgradeFlow::Report UpgradeFlow::advanceLocked() {
    const Report c = current_;
    if (!announced_) return c;
    switch (c.state) {
        case 0:
            return {1, 0};
        case 1:
            return {2, static_cast<uint8_t>(accepted_ ? 1 : 0)};
        case 2:
            return goAhead_ ? Report{3, kProgressStep} : c;
        case 3:
            if (c.value + kProgressStep < 100) return {3, static_cast<uint8_t>(c.value + kProgressStep)};
            return {4, 1};
        case 4:
            return {5, 1};
        case 5:
            return {6, 1};
        default:
            return c;
    }
}

// Once rebooted, every read returns the frozen report. A step onto rebootAtState sets rebooted
// instead of moving on. A step onto stallAtState is refused on every read, so the state stalls
// just before it.
UpgradeFlow::Report UpgradeFlow::read() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rebooted_) return current_;
    const Report next = advanceLocked();
    if (next.state != current_.state && next.state == faults_.rebootAtState) {
        rebooted_ = true;
        return current_;
    }
    if (next.state != current_.state && next.state == faults_.stallAtState) return current_;
    current_ = next;
    return current_;
}

bool UpgradeFlow::rebooted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rebooted_;
}

}  // namespace vcam
