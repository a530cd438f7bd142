// A HID device of its own on a private bus, for the entries and the seed writer: it describes
// itself as a camera's HID interface, acknowledges every output report, and sends as input report
// whatever its answer function gives for it. It ends the connection when the function gives none.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "host/BusSocket.h"

namespace morvexfuzz {

using HidReportBytes = std::array<uint8_t, 64>;

class HidPeer {
public:
    // What goes back for one output report: a report, or nothing to end the connection.
    using Answer = std::function<std::optional<HidReportBytes>(const HidReportBytes& output)>;
    static constexpr uint16_t kVid = 0x3A9C;
    static constexpr uint16_t kPid = 0x0203;

    HidPeer(const std::string& busFolder, Answer answer);
    ~HidPeer();
    HidPeer(const HidPeer&) = delete;
    HidPeer& operator=(const HidPeer&) = delete;
    bool listening() const { return listener_.valid(); }

private:
    void run();
    void serve(int fd);

    Answer answer_;
    host::UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace morvexfuzz
