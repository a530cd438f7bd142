// The poll of the camera's device status record, and the session settings the camera echoes in
// it: each setter sends the value and then polls the status record until the camera shows it.
#include <cstring>
#include <thread>

#include "BaseSession.h"
#include "device/LogCustom.h"

using std::chrono::milliseconds;

namespace {
// Reads the 16-bit little-endian field whose low byte is at index at, so at + 1 must also lie
// inside the record.
uint16_t statusU16(const DeviceStatus::Record& r, std::size_t at) {
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}
}  // namespace

// Looks at the latest status record up to count times, sleeping period after each miss, and
// returns true as soon as match accepts one; the loop also ends early if device sync turns off,
// and last receives every record looked at, so after a miss it holds the final one.
bool BaseSession::pollStatus(int count, milliseconds period,
                             const std::function<bool(const DeviceStatus::Record&)>& match,
                             DeviceStatus::Record* last) {
    for (int i = 0; i < count && status_.deviceSync(); ++i) {
        // No stream, so no status block can come to confirm it.
        if (!pipeline_->streaming()) return true;
        if (status_.seen()) {
            const DeviceStatus::Record record = status_.snapshot();
            if (last != nullptr) *last = record;
            if (match(record)) return true;
        }
        std::this_thread::sleep_for(period);
    }
    // A camera that sends no status block (or has not sent one yet) cannot confirm: the send's
    // success stands.
    return !status_.deviceSync() || !status_.seen();
}

// Turns pollStatus into the setters' codes: 0 when the value is confirmed or device sync is off,
// -1 when every poll misses.
int BaseSession::awaitStatus(int polls, milliseconds period,
                             const std::function<bool(const DeviceStatus::Record&)>& match,
                             DeviceStatus::Record* last) {
    if (!status_.deviceSync()) return 0;
    return pollStatus(polls, period, match, last) ? 0 : -1;
}

int BaseSession::SetSlaveModeEnabled(bool enabled) {
    if (!protocol_) return -1;
    int rc = protocol_->SetSlaveModeEnabled(enabled);
    const uint8_t want = enabled ? 1 : 0;
    // Up to 20 polls 100 ms apart, about 2 s, for status byte 1 to read 1 or 0.
    if (rc == 0)
        rc = awaitStatus(
            20, milliseconds(100), [want](const DeviceStatus::Record& r) { return r[1] == want; }, nullptr);
    if (rc != 0) MX_LOG("is failed.\n");
    return rc;
}

int BaseSession::SetIRS2Enable(uint16_t value) {
    if (!protocol_) return -1;
    IRS2Switch s2{};
    // Low byte is the enable flag and high byte the selector, so 0x0201 sends enable 1 and
    // selector 2; only enable is checked, against status byte 10.
    s2.enable = static_cast<uint8_t>(value & 0xFF);
    s2.selector = static_cast<uint8_t>(value >> 8);
    int rc = protocol_->SetIRS2Enable(s2);
    DeviceStatus::Record last{};
    const uint8_t want = s2.enable;
    if (rc == 0)
        rc = awaitStatus(
            20, milliseconds(10), [want](const DeviceStatus::Record& r) { return r[10] == want; }, &last);
    if (rc != 0) {
        MX_LOG("receive m_IRS2Enable %d\n", last[10]);
        MX_LOG("is failed.\n");
        return rc;
    }
    // The cached value changes only after confirmation, so a failed set keeps the previous one.
    s2Enable_.store(want);
    return 0;
}

int BaseSession::SetGMMGain(uint16_t gain, uint8_t option) {
    if (!protocol_) return -1;
    int rc = protocol_->SetGMMGain(MxGMMGain{gain, option});
    DeviceStatus::Record last{};
    if (rc == 0) {
        // Compares the 16-bit gain with status bytes 11 and 12, 20 polls 10 ms apart.
        rc = awaitStatus(
            20, milliseconds(10), [gain](const DeviceStatus::Record& r) { return statusU16(r, 11) == gain; },
            &last);
    }
    if (rc != 0) {
        MX_LOG("receive m_GmmGain %d\n", statusU16(last, 11));
        MX_LOG("is failed.\n");
        return rc;
    }
    gmmGain_.store(gain);
    return 0;
}

int BaseSession::SetWorkMode(int32_t mode, uint8_t value) {
    if (!protocol_) return -1;
    const auto bits = static_cast<uint32_t>(mode);
    WorkModeRecord record{};
    // mode is unpacked lowest byte first, so 0x00010203 gives workMode 3 and switches 2, 1, 0,
    // with value as the fourth switch; only workMode is confirmed, at status byte 0.
    record.workMode = static_cast<uint8_t>(bits);
    record.switches[0] = static_cast<uint8_t>(bits >> 8);
    record.switches[1] = static_cast<uint8_t>(bits >> 16);
    record.switches[2] = static_cast<uint8_t>(bits >> 24);
    record.switches[3] = value;
    int rc = protocol_->SetWorkMode(record);
    const uint8_t want = record.workMode;
    if (rc == 0)
        rc = awaitStatus(
            20, milliseconds(100), [want](const DeviceStatus::Record& r) { return r[0] == want; }, nullptr);
    if (rc != 0) MX_LOG("is failed.\n");
    return rc;
}

int BaseSession::SetPulseCountConfig(const PulseCountRecord& record) {
    if (!protocol_) return -1;
    int rc = protocol_->SetPulseCount(record);
    DeviceStatus::Record last{};
    const uint16_t want = record.pulseCount;
    if (rc == 0) {
        // 50 polls of 10 ms, comparing the count with status bytes 8 and 9.
        rc = awaitStatus(
            50, milliseconds(10), [want](const DeviceStatus::Record& r) { return statusU16(r, 8) == want; },
            &last);
    }
    if (rc != 0) {
        MX_LOG("set PulseCount %d   receive PulseCount %d \n", want, statusU16(last, 8));
        MX_LOG("is failed.\n");
        return rc;
    }
    pulseCount_.store(want);
    return 0;
}

int BaseSession::SetPulseCount(uint16_t count) {
    if (!protocol_) return -1;
    // The 32-bit value: count in the low 16 bits, depth range in the top byte; then a zero byte.
    PulseCountRecord record{};
    record.pulseCount = count;
    record.extra[1] = static_cast<uint8_t>(depthRange_.load());
    // Unlike SetPulseCountConfig, this send is not checked against the status record; the cache
    // takes the count as soon as the send succeeds.
    const int rc = protocol_->SetPulseCount(record);
    if (rc != 0) return rc;
    pulseCount_.store(count);
    pulseReadOnce_.store(true);
    return 0;
}

int BaseSession::GetPulseCount(uint16_t* count) {
    if (!protocol_ || count == nullptr) return -1;
    PulseCountReply reply{};
    const int rc = protocol_->GetPulseCount(&reply);
    const uint8_t mode = dataMode_.load();
    // Data modes 11 to 13 fail even when the read itself succeeded, and *count is not written.
    if (mode >= 11 && mode <= 13) {
        MX_LOG("dataMode:%d has no single pulse count.\n", mode);
        return -1;
    }
    *count = static_cast<uint16_t>(reply.data[0] | (reply.data[1] << 8));
    if (rc == 0) {
        pulseCount_.store(*count);
        pulseReadOnce_.store(true);
    }
    return rc;
}

// --- colour lens ---

void BaseSession::adoptColourStream(int32_t width, int32_t height, int32_t fps) {
    // The intrinsics are copied while stateMutex_ is held, and the colour decoder is then set up
    // outside the lock with the caller's size and rate.
    setColourStream(width, height, fps);
    Intrinsics colour{};
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        std::memcpy(colour.data(), identity_.colourIntrinsic.m, sizeof identity_.colourIntrinsic.m);
    }
    StreamMode mode;
    mode.width = static_cast<uint32_t>(width);
    mode.height = static_cast<uint32_t>(height);
    mode.fps = static_cast<uint32_t>(fps);
    pipeline_->rgbDecode().SetMode(mode, colour, info_.orientation);
}

int BaseSession::SetLens(const LensRecord* record) {
    if (!protocol_) return -1;
    if (record == nullptr) {
        MX_LOG("record is null.\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(lensMutex());
    // The camera streams 640x480 colour as 640x360; the caller's record keeps what it asked for.
    LensRecord sent = *record;
    // Only type 2 is confirmed and adopted; other types return the send's result unchecked.
    const bool colour = sent.type == 2;
    if (sent.height == 480) sent.height = 360;
    int rc = protocol_->SetLens(&sent);
    DeviceStatus::Record last{};
    if (rc == 0 && colour) {
        const uint16_t width = sent.width, height = sent.height;
        // Up to 100 polls of 10 ms for status bytes 13 to 16 to show the sent width and height, so
        // a 640x480 request is checked as 640x360.
        rc = awaitStatus(
            100, milliseconds(10),
            [width, height](const DeviceStatus::Record& r) {
                return statusU16(r, 13) == width && statusU16(r, 15) == height;
            },
            &last);
    }
    if (rc != 0) {
        MX_LOG("is failed.\n");
        MX_LOG("receive m_WidthRGB %d  m_HeightRGB  %d\n", statusU16(last, 13), statusU16(last, 15));
        return rc;
    }
    // The decoder gets the caller's height, 480 rather than the 360 that was sent.
    if (colour) adoptColourStream(record->width, record->height, record->fps);
    return 0;
}

int BaseSession::GetLens(LensRecord* record) {
    if (!protocol_ || record == nullptr) return -1;
    const int rc = protocol_->GetLens(record);
    if (rc != 0 || record->type != 2) return rc;
    // Undoes SetLens's change: a reply of 360 becomes 480 when the colour stream was last set to
    // 480 tall.
    if (record->height == 360 && streamSize(kFrameColour).height == 480) record->height = 480;
    adoptColourStream(record->width, record->height, record->fps);
    return 0;
}
