// A HID device of its own on a private bus, for the entries and the seed writer: it describes
// itself as a camera's HID interface, acknowledges every output report, and sends as input report
// whatever its answer function gives for it. It ends the connection when the function gives none.
// One peer serves its connections in turn on one thread, so an entry keeps one for all its inputs.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HostilePeer.h"
#include "platforms/HIDIO.h"

namespace morvexfuzz {

using HidReportBytes = std::array<uint8_t, 64>;

class HidPeer {
public:
    // What goes back for one output report: a report, or nothing to end the connection.
    using Answer = std::function<std::optional<HidReportBytes>(const HidReportBytes& output)>;
    static constexpr uint16_t kVid = 0x3A9C;
    static constexpr uint16_t kPid = 0x0203;

    // Until a session gives another, answer serves every connection (none: each ends at its
    // first output report).
    explicit HidPeer(const std::string& busFolder, Answer answer = {});
    HidPeer(const HidPeer&) = delete;
    HidPeer& operator=(const HidPeer&) = delete;
    bool listening() const { return server_ && server_->listening(); }

    // Runs host with answer serving the connections it makes, and returns once each of them has
    // ended on this side too, so that nothing of one session reaches the next.
    void session(Answer answer, const std::function<void()>& host);
    // Waits until every report the host has written is answered and all the peer wrote is in the
    // host's queue: true then, or when no connection is open; false when that takes too long.
    bool answeredAll();
    // The HID transport's timing for this peer's device: a device's time-outs, waits that end at
    // this peer's word (PeerWait), and a late limit of two cycles of reads: an answer is in the
    // queue when the get looks, or never comes, so a request is given up before the next get of
    // its command has waited out its own reads, and that get goes.
    HIDIO::Timing Timing();

private:
    void serve(int fd, const std::function<bool()>& going);
    // Writes the reply to one whole message into out: false once the connection is to end.
    bool respond(const host::bus::Head& head, const uint8_t* payload, const Answer& answer,
                 uint32_t* sequence, std::vector<uint8_t>* out);
    void setState(int connection, bool busy);

    std::mutex mutex_;
    Answer answer_;        // guarded by mutex_
    int connection_ = -1;  // the connection being served; guarded by mutex_
    bool busy_ = false;    // from the moment it has something to read until it has written its reply
    std::unique_ptr<ConnectionServer> server_;
};

}  // namespace morvexfuzz
