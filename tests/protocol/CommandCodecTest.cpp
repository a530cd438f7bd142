// The command operations over a scripted transport: the exact bytes and lengths each transfer
// carries (including what a read buffer holds), and how transport results pass through.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "protocol/UvcProtocol.h"

namespace {

// Runs UvcProtocol operations against ScriptedIO, a transport that records every SetCmd buffer as
// a Call and answers from two queues. The results queue gives each call's return code, and calls
// return 0 once it is empty. The replies queue is copied into the buffer of each get that returned
// 0. Each test queues results and replies, calls one protocol operation, and then checks the
// recorded bytes, lengths and directions, the value returned and what was written back into the
// caller's record.
struct Call {
    int32_t group;
    int32_t direction;
    std::vector<uint8_t> bytes;  // the buffer as handed to the transport (length bytes)
};

class ScriptedIO : public IO {
public:
    int OpenDevice(const IOOpenArgument&) override { return 0; }
    int CloseDevice() override { return 0; }
    int StartStream() override { return 0; }
    int StopStream() override { return 0; }
    int ReadData(uint8_t*, uint32_t, uint32_t*) override { return -1; }
    int SetConnectStatus(uint8_t status) override {
        connected = status;
        return 0;
    }
    // The buffer is recorded before any reply overwrites it, so a get's Call shows what the
    // protocol put in the read buffer. The reply copy is cut to length: a longer reply never
    // writes past the buffer, and a shorter one leaves the rest as it was sent.
    int SetCmd(int32_t group, uint8_t* payload, int32_t length, int32_t, int32_t direction) override {
        calls.push_back({group, direction, std::vector<uint8_t>(payload, payload + length)});
        int rc = 0;
        if (!results.empty()) {
            rc = results.front();
            results.pop_front();
        }
        // A reply is used up only by a get that returned 0, so a failed get leaves both the buffer
        // and the reply queue untouched.
        if (rc == 0 && direction == kCmdGet && !replies.empty()) {
            const auto& r = replies.front();
            std::memcpy(payload, r.data(), std::min<std::size_t>(r.size(), std::size_t(length)));
            replies.pop_front();
        }
        return rc;
    }

    std::vector<Call> calls;
    std::deque<int> results;                   // per call; 0 when empty
    std::deque<std::vector<uint8_t>> replies;  // per successful get
    uint8_t connected = 1;
};

class CommandCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto io = std::make_unique<ScriptedIO>();
        // The raw pointer is taken before ownership moves into UvcProtocol, so it stays valid only
        // while protocol_ lives.
        io_ = io.get();
        protocol_ = std::make_unique<UvcProtocol>(&session_, std::move(io));
        ASSERT_EQ(protocol_->OpenDevice(), 0);
    }

    SessionInfo session_;
    ScriptedIO* io_ = nullptr;
    std::unique_ptr<UvcProtocol> protocol_;
};

// Zero-fills up to n bytes to match a fixed-length buffer. For example, padded({18}, 11) is 18
// followed by ten zeros.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes, std::size_t n) {
    bytes.resize(n, 0);
    return bytes;
}

}  // namespace

TEST_F(CommandCodecTest, MeasuringStatusFlagsFromTheReplyBits) {
    // The test expects two calls: a three-byte announcement naming 15, then a four-byte get that
    // receives this reply.
    io_->replies.push_back({15, 1, 0xA5, 3});
    MeasuringStatusAnswer a{};
    ASSERT_EQ(protocol_->GetMeasuringStatus(&a), 0);
    const uint8_t expected[10] = {1, 1, 0, 1, 0, 0, 1, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(a.flags, expected, sizeof expected));
    ASSERT_EQ(io_->calls.size(), 2u);
    EXPECT_EQ(io_->calls[0].bytes, (std::vector<uint8_t>{0, 15, 0}));
    EXPECT_EQ(io_->calls[1].bytes.size(), 4u);
}

TEST_F(CommandCodecTest, SelectingWritesAndTheReadBuffer) {
    TalDelayRecord tal{};
    tal.selector = 2;
    // The reply starts with the selector 2 and fills the rest with 9, so values[0] reading 9 shows
    // the values are taken from after the selector.
    io_->replies.push_back({2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    ASSERT_EQ(protocol_->GetTalDelay(&tal), 0);
    ASSERT_EQ(io_->calls.size(), 2u);
    EXPECT_EQ(io_->calls[0].bytes, padded({18}, 11));
    EXPECT_EQ(io_->calls[0].direction, kCmdSet);
    EXPECT_EQ(io_->calls[1].bytes, padded({2}, 11));  // the read buffer starts with the selector
    EXPECT_EQ(io_->calls[1].direction, kCmdGet);
    EXPECT_EQ(tal.values[0], 9);

    io_->calls.clear();
    uint16_t addresses[31] = {};
    uint16_t values[31] = {};
    // Only the buffer lengths are checked here: 31 entries give 64-byte transfers for the get, and
    // 15 entries give a 62-byte set.
    ASSERT_EQ(protocol_->GetRegVal(addresses, values, 31), 0);
    EXPECT_EQ(io_->calls[0].bytes.size(), 64u);
    EXPECT_EQ(io_->calls[1].bytes.size(), 64u);
    io_->calls.clear();
    ASSERT_EQ(protocol_->SetRegVal(addresses, values, 15), 0);
    EXPECT_EQ(io_->calls[0].bytes.size(), 62u);
}

TEST_F(CommandCodecTest, DspStatusOfAnUnknownConfigurationKeepsEnable) {
    DspStatusRecord r{7, 9, 1};
    ASSERT_EQ(protocol_->GetDspStatus(&r), 0);
    ASSERT_EQ(io_->calls.size(), 2u);
    EXPECT_EQ(io_->calls[0].bytes, padded({7}, 64));
    // With no reply queued, the get still succeeds, and the caller's enable of 1 must come through
    // unchanged.
    EXPECT_EQ(r.enable, 1);

    io_->calls.clear();
    DspStatusRecord set{7, 4, 1};
    ASSERT_EQ(protocol_->SetDspStatus(&set), 0);
    EXPECT_EQ(io_->calls[0].bytes, padded({7, 2, 1, 3, 1}, 64));
}

TEST_F(CommandCodecTest, ListRepliesMustBeginWithFour) {
    // The first byte is 5 rather than 4, so the list is refused with -1, and list[1] keeps its
    // 0xEE marker to show nothing was copied.
    io_->replies.push_back({5, 1, 0, 2, 7, 8});
    uint8_t list[34] = {1, 0xEE, 0xEE};
    EXPECT_EQ(protocol_->GetOutModeList(list, sizeof list), -1);
    EXPECT_EQ(list[1], 0xEE);
    EXPECT_EQ(io_->calls[0].bytes, padded({20, 1, 0}, 64));
}

TEST_F(CommandCodecTest, TransportResultsPassThroughAndStopTheOperation) {
    // A failed announcement ends the get without a read.
    io_->results = {-2};
    uint16_t threshold = 5;
    EXPECT_EQ(protocol_->GetThreshold(&threshold), -2);
    EXPECT_EQ(io_->calls.size(), 1u);
    EXPECT_EQ(threshold, 5);

    // The second part of a split value goes only after the first succeeded.
    io_->calls.clear();
    io_->results = {-1};
    Matrix3x3 m{};
    EXPECT_EQ(protocol_->SetCameraRotation(&m), -1);
    EXPECT_EQ(io_->calls.size(), 1u);

    // Anything but 0 from a transport is a failure, whatever its sign.
    io_->calls.clear();
    io_->results = {5};
    // A positive transport result of 5 comes back negated as -5.
    EXPECT_EQ(protocol_->SetDataMode(3), -5);
}

TEST_F(CommandCodecTest, CallerRecordsTheOperationsAdjust) {
    // This is a two-range record, so the operation zeroes range3 and range3Count in the caller's
    // record and sends zeros in the last two bytes.
    MxWDROutputMode wdr{2, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(protocol_->SetWDRMode(&wdr), 0);
    EXPECT_EQ(int{wdr.range3}, 0);
    EXPECT_EQ(int{wdr.range3Count}, 0);
    EXPECT_EQ(io_->calls[0].bytes, (std::vector<uint8_t>{10, 2, 1, 2, 3, 4, 0, 0}));

    io_->calls.clear();
    // Width 640 goes out little-endian as 0x80, 2. Height 480 is changed to 360, sent as 0x68, 1,
    // and written back into the record.
    LensRecord lens{2, 1, 640, 480, 30, 2};
    ASSERT_EQ(protocol_->SetLens(&lens), 0);
    EXPECT_EQ(int{lens.height}, 360);
    EXPECT_EQ(io_->calls[0].bytes, (std::vector<uint8_t>{2, 1, 0x80, 2, 0x68, 1, 30, 2}));
}

TEST_F(CommandCodecTest, VersionTextsOfAFailedReadAreEmpty) {
    // The announcement succeeds and the read fails. Both ends of the 'z'-filled text must then be
    // 0.
    io_->results = {0, -1};
    char text[32];
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(protocol_->GetFWVer(reinterpret_cast<uint8_t*>(text), sizeof text), -1);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(text[31], 0);
}

TEST_F(CommandCodecTest, PlaneCorrectionChecksTheCamerasTotalAndBlockIndex) {
    uint16_t value = 0;
    uint32_t words[4] = {};
    int32_t count = -7;
    std::vector<uint8_t> header(64, 0);
    // A total out of range fills nothing, so it is a failure, not an empty table.
    for (const uint32_t total : {0u, 3u, 1228804u, 0xFFFFFFu}) {
        // The total is three little-endian bytes at header offsets 9 to 11. Each of these totals
        // must return -1 and leave count at -7.
        header[9] = uint8_t(total);
        header[10] = uint8_t(total >> 8);
        header[11] = uint8_t(total >> 16);
        io_->replies = {header};
        EXPECT_EQ(protocol_->GetPlaneCorrectionParam(&value, words, 4, &count), -1) << total;
        EXPECT_EQ(count, -7) << total;
    }
    header[10] = 0;
    header[11] = 0;

    // A total that is not whole words fills only the words the count gives.
    header.assign(64, 0);
    // A total of 7 bytes is not whole 4-byte words. With room for one word, count becomes 1 and
    // only words[0] takes the block's 0xAB bytes.
    header[9] = 7;
    std::vector<uint8_t> block(64, 0xAB);
    // The block's first byte is its index, and the first block must carry 1.
    block[0] = 1;
    io_->replies = {header, block};
    EXPECT_EQ(protocol_->GetPlaneCorrectionParam(&value, words, 1, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(words[0], 0xABABABABu);
    EXPECT_EQ(words[1], 0u);

    // A block whose index does not match fails the transfer.
    header[9] = 8;
    // The index 9 does not match the expected 1, so the get returns -1.
    block[0] = 9;
    io_->replies = {header, block};
    EXPECT_EQ(protocol_->GetPlaneCorrectionParam(&value, words, 4, &count), -1);
}

TEST_F(CommandCodecTest, ConnectStatusReachesTheTransport) {
    EXPECT_EQ(protocol_->SetConnectStatus(0), 0);
    EXPECT_EQ(io_->connected, 0);
}
