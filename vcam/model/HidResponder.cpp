/*
 * Turns one 64-byte HID output report into camera state changes and, for a get, one input report.
 * handleHidReport splits the report into marker, command (low seven bits the group, 0x80 a get),
 * count and payload. A set goes first to hidOnlySet and, when that does not claim it, to
 * handleCommandWrite as a zero-padded block. A get goes first to hidOnlyGet; otherwise
 * selectFromRequest stores the announcement named in the request in the shared CameraState, and
 * handleCommandRead answers.
 */
#include "HidResponder.h"

#include <algorithm>
#include <cstring>

#include "CommandResponder.h"

namespace vcam {

namespace {

// Assembles four bytes least significant first, so {0x10, 0x00, 0x00, 0x00} gives 16.
int32_t le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Copies the four bytes unchanged into a float in the host's float layout, with no byte swap.
float f32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void putF32(uint8_t* p, float v) {
    std::memcpy(p, &v, sizeof v);
}

// Group 21 {3, what}: the colour sensor. Group 23 {1, mode - 99}. Group 24 {1, ...} the upgrade
// state, {2, 1} the supported flag. Group 18 {8} alone: reboot.
constexpr uint32_t kGroupColour = 21;
constexpr uint8_t kColour = 3;
constexpr uint8_t kColourMatrix = 1;
constexpr uint8_t kColourAec = 2;
constexpr uint8_t kColourExposure = 3;
constexpr uint32_t kGroupRizaro = 23;
constexpr uint32_t kGroupUpgrade = 24;
constexpr uint32_t kGroupWork = 18;
constexpr uint8_t kReboot = 8;
constexpr uint32_t kGroupDataMode = 7;

struct ModeRecord {
    uint8_t mode;
    uint8_t bytes[11];
};
// Data mode records of group 7 over HID (the rest of the 64 bytes zero).
constexpr ModeRecord kModeRecords[] = {
    {0, {0x00, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x01, 0x01, 0x0F, 0x00, 0x00}},
    {1, {0x01, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x01, 0x01, 0x0F, 0x00, 0x00}},
    {2, {0x02, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F}},
    {10, {0x03, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F}},
};

// handled tells whether the report belongs here at all, apart from the returned acceptance, so the
// caller forwards only unclaimed sets. The reboot test uses the raw count, so {8} followed by more
// bytes is not a reboot.
bool hidOnlySet(CameraState& s, uint32_t group, const uint8_t* p, std::size_t n, std::size_t count,
                bool* handled) {
    *handled = true;
    if (group == kGroupColour && n >= 2 && p[0] == kColour) {
        switch (p[1]) {
            case kColourExposure:
                if (n < 10) return false;
                s.rgbExposureTime = f32(p + 2);
                s.rgbGain = f32(p + 6);
                return true;
            case kColourAec:
                if (n < 3) return false;
                s.rgbManualExposure = p[2];
                return true;
            case kColourMatrix:
                // The weight matrix takes every payload byte after the two sub-command bytes,
                // however many there are.
                s.rgbWeightMatrix.assign(p + 2, p + n);
                return true;
            default:
                return false;
        }
    }
    if (group == kGroupRizaro && n >= 2 && p[0] == 1) {
        if (p[1] < 1 || p[1] > 3) return false;
        // Values 1 to 3 become data modes 100 to 102, and a read of group 23 gives them back: 2 is
        // stored as 101 and answered as 2.
        s.dataMode = uint8_t(p[1] + 99);
        return true;
    }
    if (group == kGroupUpgrade && n >= 10 && p[0] == 1) {
        s.upgradeCommands.push_back({p[1], le32(p + 2), le32(p + 6)});
        return true;
    }
    if (group == kGroupWork && count == 1 && p[0] == kReboot) {
        ++s.reboots;
        return true;
    }
    // A full count of 64 is clamped to n = 61, so the 11 record bytes must be followed by 50 zero
    // bytes.
    if (group == kGroupDataMode && count == 64) {
        const auto mode = dataModeOfRecord(p, n);
        if (!mode) return false;
        s.dataMode = *mode;
        return true;
    }
    *handled = false;
    return false;
}

// The answer of a HID-only get, in answer (64 bytes); false when the get is not one of them.
bool hidOnlyGet(CameraState& s, uint32_t group, const uint8_t* p, std::size_t n, uint8_t* answer,
                bool* known) {
    *known = true;
    if (group == kGroupColour && n >= 2 && p[0] == kColour && p[1] == kColourExposure) {
        answer[0] = kColour;
        answer[1] = kColourExposure;
        putF32(answer + 2, s.rgbExposureTime);
        putF32(answer + 6, s.rgbGain);
        return true;
    }
    if (group == kGroupRizaro && n >= 1 && p[0] == 1) {
        answer[0] = 1;
        answer[1] = s.dataMode >= 100 ? uint8_t(s.dataMode - 99) : 0;
        return true;
    }
    if (group == kGroupUpgrade && n >= 2 && p[0] == 2 && p[1] == 1) {
        answer[0] = 2;
        answer[1] = 1;
        answer[2] = s.upgradeSupported;
        return true;
    }
    // Each read takes the next scripted upgrade report. Once the script is empty, the last report
    // taken is answered again.
    if (group == kGroupUpgrade && n >= 1 && p[0] == 1) {
        if (!s.upgradeScript.empty()) {
            s.upgradeReport = s.upgradeScript.front();
            s.upgradeScript.pop_front();
        }
        answer[0] = 1;
        answer[1] = s.upgradeReport.state;
        answer[2] = s.upgradeReport.value;
        answer[3] = s.upgradeReport.extra;
        return true;
    }
    *known = false;
    return false;
}

// A get of a group that a UVC host announces: the request's own bytes say what to read.
void selectFromRequest(CameraState& s, uint32_t group, const uint8_t* p) {
    switch (group) {
        case 2:
        case 16:
            s.announcement = {0, p[0], 0};
            break;
        case 6:
        case 14:
            s.announcement = {p[0], 0, 0};
            break;
        case 15:
            s.announcement = {p[0], p[1], p[2]};
            break;
        default:
            break;
    }
}

}  // namespace

// Compares the first 11 bytes with each record in turn and requires every later byte up to size to
// be zero. Input shorter than 11 bytes never matches.
std::optional<uint8_t> dataModeOfRecord(const uint8_t* record, std::size_t size) {
    for (const auto& r : kModeRecords) {
        if (size < sizeof r.bytes) return std::nullopt;
        if (std::equal(std::begin(r.bytes), std::end(r.bytes), record) &&
            std::all_of(record + sizeof r.bytes, record + size, [](uint8_t b) { return b == 0; })) {
            return r.mode;
        }
    }
    return std::nullopt;
}

std::optional<HidReport> handleHidReport(CameraState& s, const HidReport& report) {
    if (report[0] != kHidMarker) return std::nullopt;
    const uint8_t command = report[1];
    const uint32_t group = command & 0x7F;
    const bool get = (command & kHidGetBit) != 0;
    const std::size_t count = report[2];
    // At most 61 payload bytes follow the three header bytes, so a larger count is cut to 61.
    const std::size_t n = std::min(count, kHidPayload);
    const uint8_t* p = report.data() + 3;

    if (!get) {
        bool handled = false;
        const bool ok = hidOnlySet(s, group, p, n, count, &handled);
        if (!handled) {
            CommandBlock block{};
            std::copy_n(p, n, block.begin());
            handleCommandWrite(s, group, block);
        }
        (void)ok;  // a set has no answer: a refused one only leaves the state as it was
        return std::nullopt;
    }

    CommandBlock answer{};
    bool known = false;
    bool ok = hidOnlyGet(s, group, p, n, answer.data(), &known);
    if (!known) {
        // handleCommandRead answers from the state, so the announcement taken from this request is
        // stored first.
        selectFromRequest(s, group, p);
        ok = handleCommandRead(s, group, answer);
    }
    if (!ok) return std::nullopt;
    HidReport reply{};
    reply[0] = kHidMarker;
    reply[1] = command;
    // The reply carries as many payload bytes as the request did after clamping, so a get with
    // count 0 is answered with an empty payload.
    reply[2] = uint8_t(n);
    std::copy_n(answer.begin(), n, reply.begin() + 3);
    return reply;
}

}  // namespace vcam
