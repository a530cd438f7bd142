// The virtual camera's model: its state behind one lock, the camera side of the extension-unit
// commands, the stream settings with the status block it echoes, and a log of the command
// blocks it saw (for tests and diagnostics).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CameraState.h"
#include "CommandResponder.h"
#include "HidResponder.h"
#include "StreamSource.h"

namespace vcam {

class CameraModel {
public:
    struct Transfer {
        bool write = false;  // false: a read, block is the answer
        uint32_t group = 0;
        CommandBlock block{};
        // Over the HID interface: block holds the report (for a read, the answer's report).
        bool hid = false;
    };

    explicit CameraModel(int32_t deviceType, const std::string& serial = "MV0000001");

    int32_t DeviceType() const { return deviceType_; }
    std::string Serial() const;

    // One extension-unit write or read; false when the camera refuses it.
    bool Write(uint32_t group, const CommandBlock& block);
    bool Read(uint32_t group, CommandBlock& reply);
    bool KnowsGroup(uint32_t group) const { return knowsCommandGroup(group); }
    // One HID output report; the input report that answers it, if any.
    std::optional<HidReport> Hid(const HidReport& report);

    // The stream's view of the current settings, with the status block payload.
    StreamSettings Stream() const;
    CameraState Snapshot() const;
    void Update(const std::function<void(CameraState&)>& change);
    // The blocks seen since the last call.
    std::vector<Transfer> TakeTransfers();

private:
    const int32_t deviceType_;
    mutable std::mutex mutex_;
    CameraState state_;
    std::vector<Transfer> transfers_;
};

}  // namespace vcam
