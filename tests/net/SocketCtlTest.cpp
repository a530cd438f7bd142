// The TCP transport against a scripted peer: request bytes, reply checks, data messages, and the
// failures a camera or the network can cause.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "LoopbackPeer.h"
#include "platforms/SocketCtl.h"

using namespace std::chrono;

namespace {

SocketCtl::Timing fastTiming() {
    SocketCtl::Timing t;
    t.reply = milliseconds(150);
    t.connect = milliseconds(500);
    t.retryWait = milliseconds(60);
    t.dataWait = milliseconds(40);
    t.dataIdle = milliseconds(200);
    return t;
}

int openFds() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr)
            ++n;
        ::closedir(d);
    }
    return n;
}

class SocketCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ctl_.openDevice(), 0);
        ASSERT_TRUE(peer_.accept());
    }
    // Runs a get while the peer reads its request and answers with reply.
    int get(uint8_t id, uint8_t* payload, int32_t receive, int32_t send, const std::vector<uint8_t>& reply,
            std::vector<uint8_t>* request = nullptr) {
        auto answer = std::async(std::launch::async, [&] {
            auto r = peer_.readRequest();
            if (!reply.empty()) peer_.writeCmd(reply);
            return r;
        });
        const int rc = ctl_.SetCmd(id, payload, receive, send, 1);
        const auto r = answer.get();
        if (request != nullptr) *request = r;
        return rc;
    }

    LoopbackPeer peer_;
    SocketCtl ctl_{LoopbackPeer::kIp, peer_.cmdPort(), peer_.dataPort(), fastTiming()};
};

}  // namespace

TEST_F(SocketCtlTest, RequestBytes) {
    struct Case {
        const char* what;
        int32_t direction;
        uint8_t id;
        int32_t send;
        std::vector<uint8_t> expected;  // whole frame
    };
    std::vector<uint8_t> hundred(100);
    for (int i = 0; i < 100; ++i)
        hundred[std::size_t(i)] = uint8_t(i);
    std::vector<uint8_t> capped = {0xAA, 0, 0, 0, 67, 0, 0, 0, 0xAA, 0x07, 64};
    capped.insert(capped.end(), hundred.begin(), hundred.begin() + 64);
    const Case cases[] = {
        {"set of 3 bytes", 2, 0x02, 3, {0xAA, 0, 0, 0, 6, 0, 0, 0, 0xAA, 0x02, 3, 0, 1, 2}},
        {"set capped at 64", 2, 0x07, 100, capped},
        {"get carries the read bit", 1, 0x02, 3, {0xAA, 0, 0, 0, 6, 0, 0, 0, 0xAA, 0x82, 3, 0, 1, 2}},
        {"get without payload", 1, 0x07, 0, {0xAA, 0, 0, 0, 3, 0, 0, 0, 0xAA, 0x87, 0}},
    };
    for (const auto& c : cases) {
        uint8_t payload[100];
        std::copy(hundred.begin(), hundred.end(), payload);
        std::vector<uint8_t> request;
        if (c.direction == 2) {
            ASSERT_EQ(ctl_.SetCmd(c.id, payload, 64, c.send, 2), 0) << c.what;
            request = peer_.readRequest();
            // Only the header tells the frame's end: read what the length word promised.
        } else {
            ASSERT_EQ(get(c.id, payload, 4, c.send, LoopbackPeer::reply(uint8_t(c.id | 0x80), {9}), &request),
                      0)
                << c.what;
        }
        EXPECT_EQ(request, c.expected) << c.what;
    }
}

TEST_F(SocketCtlTest, RepliesAreCheckedAndBounded) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        int rc;
        std::size_t copied;  // payload bytes that changed
    };
    const std::vector<uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> big(0x90, 0x33);
    auto body = [](std::vector<uint8_t> b) { return LoopbackPeer::frame(0xAA, b, uint32_t(b.size())); };
    const Case cases[] = {
        {"payload of 10 to a get of 4", LoopbackPeer::reply(0x82, ten), 0, 4},
        {"count byte of 0x90", LoopbackPeer::reply(0x82, big), 0, 4},
        {"not an 0xAA frame", LoopbackPeer::frame(0x55, {0xAA, 0x82, 1, 7}, 4), -1, 0},
        {"length of 2^31-1", LoopbackPeer::frame(0xAA, {0xAA, 0x82, 1, 7}, 0x7FFFFFFF), -1, 0},
        {"count beyond the reply", body({0xAA, 0x82, 10, 1, 2, 3, 4}), -1, 0},
        {"body without the 0xAA marker", body({0x55, 0x82, 1, 7}), -1, 0},
        {"reply to another command", body({0xAA, 0x83, 1, 7}), -1, 0},
    };
    for (const auto& c : cases) {
        uint8_t payload[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(get(0x02, payload, 4, 1, c.reply), c.rc) << c.what;
        std::size_t changed = 0;
        for (uint8_t b : payload)
            changed += b != 0xEE ? 1 : 0;
        EXPECT_EQ(changed, c.copied) << c.what;
        // Whatever the bad reply left on the channel is drained: the next exchange is correct.
        uint8_t next[4] = {};
        ASSERT_EQ(get(0x05, next, 4, 0, LoopbackPeer::reply(0x85, {4, 3, 2, 1})), 0) << c.what;
        EXPECT_EQ(next[0], 4) << c.what;
        EXPECT_EQ(next[3], 1) << c.what;
    }
}

TEST_F(SocketCtlTest, SilentAndClosingPeers) {
    uint8_t payload[4] = {};
    const auto start = steady_clock::now();
    EXPECT_EQ(get(0x02, payload, 4, 1, {}), -1);  // never answered
    EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
    // A late answer does not pair with the next get.
    ASSERT_TRUE(peer_.writeCmd(LoopbackPeer::reply(0x82, {0x11})));
    ASSERT_EQ(get(0x02, payload, 4, 1, LoopbackPeer::reply(0x82, {0x22})), 0);
    EXPECT_EQ(payload[0], 0x22);

    auto closer = std::async(std::launch::async, [&] {
        peer_.readRequest();
        peer_.closeCmd();
    });
    EXPECT_EQ(ctl_.SetCmd(0x02, payload, 4, 1, 1), 1);
    closer.get();
}

TEST_F(SocketCtlTest, DataMessages) {
    uint8_t buffer[16] = {};
    uint32_t size = 99;
    auto message = [](uint32_t type, std::vector<uint8_t> payload) {
        return LoopbackPeer::frame(type, payload, uint32_t(payload.size()));
    };
    // Nothing within the wait: no data, not an error.
    EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(size, 0u);

    ASSERT_TRUE(peer_.writeData(message(1, {1, 2, 3, 4, 5})));
    EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), 1);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[4], 5);

    // Larger than the buffer, or of another type: refused, skipped, and the stream goes on.
    ASSERT_TRUE(peer_.writeData(message(1, std::vector<uint8_t>(32, 7))));
    ASSERT_TRUE(peer_.writeData(message(2, {9, 9})));
    ASSERT_TRUE(peer_.writeData(message(1, {6, 6})));
    EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), -1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), -1);
    EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), 1);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(buffer[4], 5);  // nothing written past the message
}

TEST_F(SocketCtlTest, UnreadableLengthClosesTheDataChannel) {
    uint8_t buffer[16] = {};
    uint32_t size = 0;
    ASSERT_TRUE(peer_.writeData(LoopbackPeer::frame(1, {1, 2}, 0x7FFFFFFF)));
    EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), -1);
    EXPECT_EQ(size, 0u);
    // The channel lost its place: later reads report nothing, each after a pause.
    const auto start = steady_clock::now();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), 0);
    EXPECT_GE(steady_clock::now() - start, milliseconds(80));
}

TEST_F(SocketCtlTest, PeerClosingMidMessageGivesNoStaleData) {
    uint8_t buffer[16] = {};
    uint32_t size = 0;
    ASSERT_TRUE(peer_.writeData(LoopbackPeer::frame(1, {1, 2, 3}, 3)));
    ASSERT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), 1);
    ASSERT_TRUE(peer_.writeData(LoopbackPeer::frame(1, {4, 5}, 10)));
    peer_.closeData();
    EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(size, 0u);
    // No busy loop and no frame delivered again.
    const auto start = steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ctl_.ReadData(buffer, sizeof buffer, &size), 0);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_GE(steady_clock::now() - start, milliseconds(5 * 25));
}

TEST_F(SocketCtlTest, CloseWakesABlockedReader) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        uint8_t buffer[16];
        uint32_t size = 0;
        while (!done.load())
            ctl_.ReadData(buffer, sizeof buffer, &size);
    });
    // A message that never completes keeps the reader inside a receive.
    ASSERT_TRUE(peer_.writeData(LoopbackPeer::frame(1, {1}, 8)));
    std::this_thread::sleep_for(milliseconds(30));
    const auto start = steady_clock::now();
    EXPECT_EQ(ctl_.closeDevice(), 0);
    EXPECT_LT(steady_clock::now() - start, milliseconds(300));
    EXPECT_FALSE(ctl_.IsConnected());
    done.store(true);
    reader.join();
}

TEST_F(SocketCtlTest, RequestsGoOutWithoutWaitingForAnAcknowledgement) {
    EXPECT_TRUE(ctl_.CommandNoDelay());
    ctl_.closeDevice();
    EXPECT_FALSE(ctl_.CommandNoDelay());
}

TEST_F(SocketCtlTest, AReplyStartedLateIsFinishedByTheNextExchangeAndDiscarded) {
    uint8_t payload[4] = {};
    // Half a reply before the time-out: the get fails, the half stays the start of a reply.
    const auto half = LoopbackPeer::reply(0x82, {0x11, 0x12});
    const std::vector<uint8_t> head(half.begin(), half.begin() + 6);
    const std::vector<uint8_t> tail(half.begin() + 6, half.end());
    EXPECT_EQ(get(0x02, payload, 4, 1, head), -1);
    ASSERT_TRUE(peer_.writeCmd(tail));
    ASSERT_EQ(get(0x02, payload, 4, 1, LoopbackPeer::reply(0x82, {0x22})), 0);
    EXPECT_EQ(payload[0], 0x22);
}

TEST_F(SocketCtlTest, ClientAddressIsLoopback) {
    EXPECT_EQ(ctl_.ClientAddress(), "127.0.0.1");
    EXPECT_EQ(ctl_.openDevice(), 0);  // already connected
}

TEST(SocketCtlOpen, ReadBeforeOpenWaitsAndReportsNothing) {
    LoopbackPeer peer;
    SocketCtl ctl(LoopbackPeer::kIp, peer.cmdPort(), peer.dataPort(), fastTiming());
    uint8_t buffer[4];
    uint32_t size = 7;
    const auto start = steady_clock::now();
    EXPECT_EQ(ctl.ReadData(buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));
}

TEST(SocketCtlOpen, RefusedConnectionFailsAfterTheWaitWithoutLeaks) {
    LoopbackPeer peer;
    const uint16_t port = peer.cmdPort();
    const uint16_t dataPort = peer.dataPort();
    peer.stopListening();
    const int before = openFds();
    SocketCtl ctl(LoopbackPeer::kIp, port, dataPort, fastTiming());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = steady_clock::now();
        EXPECT_EQ(ctl.openDevice(), -1);
        EXPECT_GE(steady_clock::now() - start, milliseconds(60));
        EXPECT_FALSE(ctl.IsConnected());
    }
    EXPECT_EQ(openFds(), before);
}

namespace {

// A get of group 2 that the peer never answers: it stays owed, and holds back the next get of
// group 2 until its answer comes.
void leaveAGetOwed(SocketCtl& ctl) {
    uint8_t value = 0;
    ASSERT_EQ(ctl.SetCmd(2, &value, 1, 1, kCmdGet), -1);
}

}  // namespace

TEST(SocketCtlDeadline, AGetsWriteTakesOnlyWhatIsLeftOfItsDeadline) {
    LoopbackPeer peer(1);  // the smallest receive buffer: a peer that stops reading soon stops writes
    SocketCtl::Timing timing = fastTiming();
    timing.reply = milliseconds(800);
    timing.lateLimit = seconds(10);
    SocketCtl ctl(LoopbackPeer::kIp, peer.cmdPort(), peer.dataPort(), timing);
    ASSERT_EQ(ctl.openDevice(), 0);
    ASSERT_TRUE(peer.accept());
    leaveAGetOwed(ctl);
    // The peer reads no more: requests pile up until one can no longer be written.
    uint8_t block[64] = {};
    int sets = 0;
    while (sets < 100000 && ctl.SetCmd(7, block, 64, 64, kCmdNoReply) == 0)
        ++sets;
    ASSERT_LT(sets, 100000);
    // The owed answer comes half-way through the next get, whose request then cannot go.
    auto answer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(milliseconds(400));
        peer.writeCmd(LoopbackPeer::reply(0x82, {1}));
    });
    uint8_t value = 0;
    const auto start = steady_clock::now();
    EXPECT_EQ(ctl.SetCmd(2, &value, 1, 1, kCmdGet), -1);
    const auto took = steady_clock::now() - start;
    answer.get();
    // The whole exchange within its 800 ms; a loaded machine is given 250 ms more.
    EXPECT_LT(took, milliseconds(1050));
}

TEST(SocketCtlDeadline, AGetWithTooLittleTimeLeftForItsReplyIsNotSent) {
    LoopbackPeer peer;
    SocketCtl::Timing timing = fastTiming();
    timing.reply = milliseconds(1200);
    timing.lateLimit = seconds(10);
    SocketCtl ctl(LoopbackPeer::kIp, peer.cmdPort(), peer.dataPort(), timing);
    ASSERT_EQ(ctl.openDevice(), 0);
    ASSERT_TRUE(peer.accept());
    leaveAGetOwed(ctl);
    ASSERT_FALSE(peer.readRequest().empty());
    // The owed answer comes with 150 ms of the next get's 1200 ms left: too little for its reply.
    const auto start = steady_clock::now();
    auto answer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_until(start + milliseconds(1050));
        peer.writeCmd(LoopbackPeer::reply(0x82, {1}));
    });
    uint8_t value = 0;
    EXPECT_EQ(ctl.SetCmd(2, &value, 1, 1, kCmdGet), -1);
    answer.get();
    EXPECT_FALSE(peer.requestArrives(milliseconds(300)))
        << "a get went out with too little time for its reply";
}
