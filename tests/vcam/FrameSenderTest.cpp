// The network camera's data messages, written as fast as a slow host reads them: the bytes that
// reach the host for each fault, and the end of a host that stops reading.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "host/BusSocket.h"
#include "net/FrameSender.h"
#include "net/NetworkFaults.h"

namespace {

using vcam::FrameSender;
using Progress = FrameSender::Progress;

// A message header: byte 1, three zeros, then the length in little-endian order; e.g. 4096 gives
// 1, 0, 0, 0, 0, 16, 0, 0.
std::vector<uint8_t> header(uint32_t length) {
    return {1, 0, 0, 0, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A connected pair with a small send buffer, so that a frame takes many pumps.
struct Link {
    // fds[0] is the camera side the sender writes to, and fds[1] is the host side the test reads;
    // the 8192-byte send buffer makes a 200000-byte frame need many Pump calls.
    Link() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        camera = host::UniqueFd(fds[0]);
        host = host::UniqueFd(fds[1]);
        const int small = 8192;
        ::setsockopt(camera.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }
    // Pumps until the message is out or ends, reading what arrives in between.
    Progress pumpAndRead(FrameSender& sender, std::vector<uint8_t>* got) {
        // After each pump, drains the host side without blocking so the send buffer frees up; the
        // 100000 cap ends a sender that never finishes, and the last Progress is returned.
        Progress p = Progress::Sending;
        uint8_t chunk[4096];
        for (int i = 0; i < 100000 && p == Progress::Sending; ++i) {
            p = sender.Pump(camera.get(), FrameSender::Clock::now());
            for (ssize_t n; (n = ::recv(host.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
                got->insert(got->end(), chunk, chunk + n);
        }
        return p;
    }
    host::UniqueFd camera;
    host::UniqueFd host;
};

struct Case {
    const char* name;
    uint32_t oversize;
    bool closeMidFrame;
    Progress end;
};

class Messages : public ::testing::TestWithParam<Case> {};

TEST_P(Messages, TheHostReadsWhatTheFaultsAskFor) {
    // Bytes follow i * 7 + 3 modulo 256, so a lost or shifted byte changes the compared data.
    std::vector<uint8_t> frame(200000);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + 3);
    const uint32_t length = uint32_t(frame.size());

    // An oversize fault puts a header with the oversize length first, with that many zeros after
    // it only when the length is at most kMaxOversizeSent; above that, only this header goes out
    // and the frame never does. The frame's own header follows, then all of the frame or, with
    // closeMidFrame, its first half.
    std::vector<uint8_t> expected;
    if (GetParam().oversize != 0) {
        append(expected, header(GetParam().oversize));
        if (GetParam().oversize <= vcam::kMaxOversizeSent) expected.resize(expected.size() + GetParam().oversize, 0);
    }
    if (GetParam().oversize <= vcam::kMaxOversizeSent) {
        append(expected, header(length));
        const std::size_t body = GetParam().closeMidFrame ? length / 2 : length;
        expected.insert(expected.end(), frame.begin(), frame.begin() + long(body));
    }

    vcam::NetworkFaults faults;
    faults.oversizeMessageBytes = GetParam().oversize;
    faults.closeMidFrame = GetParam().closeMidFrame;
    Link link;
    FrameSender sender;
    // Queue only sets the message up; Busy stays true until Pump reports Sent or Closed.
    sender.Queue(frame.data(), length, faults, FrameSender::Clock::now());
    ASSERT_TRUE(sender.Busy());
    std::vector<uint8_t> got;
    EXPECT_EQ(link.pumpAndRead(sender, &got), GetParam().end);
    EXPECT_FALSE(sender.Busy());
    EXPECT_EQ(got, expected);
    // closeMidFrame must be cleared once it has acted, so it cuts one frame only; the case that
    // closes after the oversize header never reaches the frame and is not checked.
    if (GetParam().oversize <= vcam::kMaxOversizeSent) {
        EXPECT_FALSE(faults.closeMidFrame.load()) << "once only";
    }
}

// Two cases end Closed: one cut mid-frame, and one whose oversize header exceeds kMaxOversizeSent.
INSTANTIATE_TEST_SUITE_P(Cases, Messages,
                         ::testing::Values(Case{"Whole", 0, false, Progress::Sent},
                                           Case{"ClosedMidFrame", 0, true, Progress::Closed},
                                           Case{"SmallOversizeFirst", 4096, false, Progress::Sent},
                                           Case{"OversizeHeaderAlone", vcam::kMaxOversizeSent + 1, false,
                                                Progress::Closed}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stall is measured from the times passed to Pump, so the test moves time itself: a 1 MiB
// frame fills the small buffer, and only a pump that moves bytes restarts the stall time.
TEST(FrameSenderStall, AHostThatReadsNothingLosesItsChannelAfterTheStallTime) {
    std::vector<uint8_t> frame(1 << 20, 0x5A);
    vcam::NetworkFaults faults;
    Link link;
    FrameSender sender;
    const auto t0 = FrameSender::Clock::now();
    sender.Queue(frame.data(), uint32_t(frame.size()), faults, t0);
    EXPECT_EQ(sender.Pump(link.camera.get(), t0), Progress::Sending);
    EXPECT_EQ(sender.Pump(link.camera.get(), t0 + FrameSender::kStall / 2), Progress::Sending);
    // Progress restarts the stall time; then nothing moves for the whole of it.
    uint8_t chunk[4096];
    // Draining frees the send buffer, so the next pump at kStall / 2 can write and counts as
    // progress.
    ssize_t drained = 0;
    for (ssize_t n; (n = ::recv(link.host.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) drained += n;
    ASSERT_GT(drained, 0);
    const auto moved = t0 + FrameSender::kStall / 2;
    EXPECT_EQ(sender.Pump(link.camera.get(), moved), Progress::Sending);
    // One millisecond short of kStall since the last progress is still Sending; exactly kStall
    // closes the channel and leaves the sender idle.
    EXPECT_EQ(sender.Pump(link.camera.get(), moved + FrameSender::kStall - std::chrono::milliseconds(1)),
              Progress::Sending);
    EXPECT_EQ(sender.Pump(link.camera.get(), moved + FrameSender::kStall), Progress::Closed);
    EXPECT_FALSE(sender.Busy());
}

}  // namespace
