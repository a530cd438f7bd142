// The peers the reply entries keep for all their inputs, with the transports' waits ended by the
// peer's word (PeerWait): a get is answered, or left unanswered, at once and the same way in every
// session, a later get of the same command still goes out, and nothing of one session reaches the
// next.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "HidPeer.h"
#include "HostilePeer.h"
#include "NetworkPeer.h"
#include "platforms/HIDIO.h"
#include "platforms/SocketCtl.h"

namespace {

using Bytes = std::vector<uint8_t>;
using morvexfuzz::HidReportBytes;

// What the device was asked for and what each get gave, in order.
struct Transcript {
    std::vector<Bytes> requests;
    std::vector<int> results;
    std::vector<Bytes> values;
    bool operator==(const Transcript& o) const {
        return requests == o.requests && results == o.results && values == o.values;
    }
};

// The device's side of one session: an answer to its own command, every sending of the next
// command answered with a report of another command, then answers to its own again.
std::optional<HidReportBytes> hidAnswer(const HidReportBytes& output) {
    HidReportBytes input{};
    input[0] = HIDIO::kMarker;
    input[1] = output[1] == 0x85 ? 0x86 : output[1];  // group 5 is always answered as group 6
    input[2] = 1;
    input[3] = uint8_t(0x40 + (output[1] & 0x7F));
    return input;
}

// Gets of groups 9, 5 (never answered as its own), 5 again and 9 again.
Transcript hidSession(morvexfuzz::HidPeer& peer, const std::string& bus) {
    Transcript t;
    peer.session(
        [&t](const HidReportBytes& output) {
            t.requests.emplace_back(output.begin(), output.begin() + 3);
            return hidAnswer(output);
        },
        [&] {
            // A device's own waits, which the device's word cuts short.
            HIDIO io(bus, peer.Timing());
            ASSERT_EQ(io.OpenDevice(HidOpenArgument(morvexfuzz::HidPeer::kVid, morvexfuzz::HidPeer::kPid)),
                      0);
            for (int32_t group : {9, 5, 5, 9}) {
                uint8_t value = 0;
                t.results.push_back(io.SetCmd(group, &value, 1, 1, kCmdGet));
                t.values.push_back({value});
            }
        });
    return t;
}

TEST(PeerSession, HidGetsAreSettledByTheDevicesWordTheSameWayInEverySession) {
    morvexfuzz::TempFolder bus;
    ASSERT_FALSE(bus.path().empty());
    morvexfuzz::HidPeer peer(bus.path());
    ASSERT_TRUE(peer.listening());
    const Transcript first = hidSession(peer, bus.path());
    const Transcript second = hidSession(peer, bus.path());
    EXPECT_EQ(first.results, (std::vector<int>{0, HIDIO::kNoReply, HIDIO::kNoReply, 0}));
    EXPECT_EQ(first.values[0], Bytes{0x49});
    EXPECT_EQ(first.values[3], Bytes{0x49});
    // Group 9 once, group 5 with its five re-sends twice, group 9 once: the second get of group 5
    // goes out once the first is given up, without a wait in real time.
    ASSERT_EQ(first.requests.size(), 1u + 2 * (1 + HIDIO::kCycles) + 1);
    EXPECT_EQ(first.requests[1], (Bytes{HIDIO::kMarker, 0x85, 1}));
    EXPECT_EQ(first.requests[1 + HIDIO::kCycles + 1], (Bytes{HIDIO::kMarker, 0x85, 1}));
    EXPECT_TRUE(first == second);
}

// The camera's side of one session, by the group of each get: a reply of its own, nothing, half
// a reply, or a reply of another group.
std::optional<Bytes> networkAnswer(uint8_t id) {
    const auto frame = [](uint8_t group, uint8_t value) {
        return Bytes{0xAA, 0, 0, 0, 4, 0, 0, 0, 0xAA, group, 1, value};
    };
    switch (id & 0x7F) {
        case 9:
            return frame(id, 0x49);
        case 5:
            return Bytes{};
        case 6:
            return Bytes{0xAA, 0, 0, 0, 4, 0};
        default:
            return frame(0x80 | 0x70, 1);
    }
}

// Gets of groups 9, 5 (nothing comes), 5 again, 6 (half a reply), 7 (another group's reply), 9.
Transcript networkSession(morvexfuzz::InlineNetworkPeer& peer) {
    Transcript t;
    peer.session(
        [&t](uint8_t id, const Bytes& payload) {
            Bytes request{id};
            request.insert(request.end(), payload.begin(), payload.end());
            t.requests.push_back(request);
            return networkAnswer(id);
        },
        [&] {
            // Waits of seconds, which the camera's word cuts short.
            SocketCtl::Timing base;
            base.reply = std::chrono::seconds(2);
            const SocketCtl::Timing timing = peer.Timing(base);
            const uint8_t loopback[4] = {127, 0, 0, 1};
            SocketCtl ctl(loopback, peer.commandPort(), peer.dataPort(), timing);
            ASSERT_EQ(ctl.openDevice(), 0);
            for (int32_t group : {9, 5, 5, 6, 7, 9}) {
                uint8_t value = 0;
                t.results.push_back(ctl.SetCmd(group, &value, 1, 1, kCmdGet));
                t.values.push_back({value});
            }
        });
    return t;
}

TEST(PeerSession, NetworkGetsAreSettledByTheCamerasWordTheSameWayInEverySession) {
    morvexfuzz::InlineNetworkPeer peer;
    ASSERT_TRUE(peer.listening());
    const auto start = std::chrono::steady_clock::now();
    const Transcript first = networkSession(peer);
    const Transcript second = networkSession(peer);
    // The four gets of each session that nothing answers wait out 2 s each, in no real time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // The half reply of group 6 is kept, and with the reply to group 7 behind it makes a length
    // no reply has: the channel starts afresh, and group 9 is answered again.
    EXPECT_EQ(first.results, (std::vector<int>{0, -1, -1, -1, -1, 0}));
    EXPECT_EQ(first.values[0], Bytes{0x49});
    EXPECT_EQ(first.values[5], Bytes{0x49});
    // Every get went out, the second of group 5 once the first was given up.
    ASSERT_EQ(first.requests.size(), 6u);
    EXPECT_EQ(first.requests[2], (Bytes{0x85, 0}));
    EXPECT_TRUE(first == second);
}

}  // namespace
