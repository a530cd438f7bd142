// The camera side of the HID interface: output reports {0xAA, command id (0x80 set for a get),
// count, payload} change the camera's state; a get is answered by one input report of the same
// layout. The HID-only commands (colour sensor, data mode record, "Rizaro" mode, upgrade,
// reboot) are answered here; the others share the extension unit's groups, with the selector a
// UVC get announces taken from the get's own request.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "CameraState.h"

namespace vcam {

constexpr std::size_t kHidReportSize = 64;
constexpr uint8_t kHidMarker = 0xAA;
constexpr uint8_t kHidGetBit = 0x80;
constexpr std::size_t kHidPayload = kHidReportSize - 3;
using HidReport = std::array<uint8_t, kHidReportSize>;

// The answer of one output report: an input report for a get the camera can answer, none for a
// set or a report it does not take.
std::optional<HidReport> handleHidReport(CameraState& state, const HidReport& report);

// The group-7 record the camera takes over HID for a data mode, by its first bytes.
std::optional<uint8_t> dataModeOfRecord(const uint8_t* record, std::size_t size);

}  // namespace vcam
