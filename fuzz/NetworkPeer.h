// A network camera of its own on two loopback ports the system picks, for the entries and the
// seed writer: on the command channel it reads the host's framed requests and writes whatever its
// answer function gives for each get; on the data channel it writes the bytes it was given, then
// closes it. It ends the command connection when the function gives nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "host/BusSocket.h"

namespace morvexfuzz {

class NetworkPeer {
public:
    // The bytes that go back for one get (id with its read bit, request payload), or nothing.
    using Answer = std::function<std::optional<std::vector<uint8_t>>(uint8_t id, const std::vector<uint8_t>& payload)>;
    // Every request, gets and sets, as the camera reads it (id, payload).
    using Seen = std::function<void(uint8_t id, const std::vector<uint8_t>& payload)>;

    NetworkPeer(Answer answer, std::vector<uint8_t> dataBytes, Seen seen = {});
    ~NetworkPeer();
    NetworkPeer(const NetworkPeer&) = delete;
    NetworkPeer& operator=(const NetworkPeer&) = delete;
    bool listening() const { return command_.valid() && data_.valid(); }
    uint16_t commandPort() const { return commandPort_; }
    uint16_t dataPort() const { return dataPort_; }

private:
    void serveCommands();
    void serveData();
    host::UniqueFd accept(int listener);

    Answer answer_;
    Seen seen_;
    const std::vector<uint8_t> dataBytes_;
    uint16_t commandPort_ = 0;
    uint16_t dataPort_ = 0;
    host::UniqueFd command_;
    host::UniqueFd data_;
    std::atomic<bool> stop_{false};
    std::thread commandThread_;
    std::thread dataThread_;
};

}  // namespace morvexfuzz
