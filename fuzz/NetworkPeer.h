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
#include "platforms/SocketCtl.h"

namespace morvexfuzz {

// The bytes that go back for one get (id with its read bit, request payload), or nothing.
using NetworkAnswer =
    std::function<std::optional<std::vector<uint8_t>>(uint8_t id, const std::vector<uint8_t>& payload)>;

class NetworkPeer {
public:
    using Answer = NetworkAnswer;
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

// The same camera's command channel without a thread of its own: it does its work in the host's
// thread whenever the host's transport, finding no reply, waits (PeerWait). Each reply is then
// there before the host looks again, and a get it leaves unanswered costs no waiting. Its
// listening sockets outlive the sessions, so an entry keeps one for all its inputs; a session's
// connections end with the session. The data channel is accepted and left silent.
class InlineNetworkPeer {
public:
    InlineNetworkPeer();
    InlineNetworkPeer(const InlineNetworkPeer&) = delete;
    InlineNetworkPeer& operator=(const InlineNetworkPeer&) = delete;
    bool listening() const { return commandListener_.valid() && dataListener_.valid(); }
    uint16_t commandPort() const { return commandPort_; }
    uint16_t dataPort() const { return dataPort_; }

    // Runs host with answer serving the connections it makes, and closes them after it.
    void session(NetworkAnswer answer, const std::function<void()>& host);
    // Takes the connections the host has made, reads every whole request it has written and
    // answers each get: true.
    bool answerAll();
    // base with the waits this camera's word ends (PeerWait), and a late limit of the reply
    // time-out: a reply is there when its get looks, or never comes, so a request is given up
    // once its get has, and the next get of its command goes.
    SocketCtl::Timing Timing(SocketCtl::Timing base);

private:
    uint16_t commandPort_ = 0;
    uint16_t dataPort_ = 0;
    host::UniqueFd commandListener_;
    host::UniqueFd dataListener_;
    host::UniqueFd command_;
    host::UniqueFd data_;
    bool commandEnded_ = false;  // the camera ended this session's command connection
    std::vector<uint8_t> inbound_;
    NetworkAnswer answer_;
};

}  // namespace morvexfuzz
