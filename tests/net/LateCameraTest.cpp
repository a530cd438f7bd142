// A network camera that answers late, or a byte at a time: a get takes only the answer to its
// own request, and its reply time-out bounds the whole reply. A host slow to read its frames
// keeps its channels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "NetCamera.h"
#include "device/types.h"
#include "pipeline/ImageProc.h"
#include "protocol/SocketProtocol.h"
#include "support/TempBus.h"

using namespace std::chrono;

namespace {

class LateNetworkCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(camera_.startResult, 0);
        session_.linkType = kLinkNetwork;
        session_.deviceType = VEXA_P;
        const uint8_t ip[4] = {127, 0, 0, 1};
        std::memcpy(session_.network.ip, ip, 4);
        session_.network.cmdPort = 9008;
        session_.network.dataPort = 9009;
        protocol_ = std::make_unique<SocketProtocol>(&session_);
        ASSERT_EQ(protocol_->OpenDevice(), 0);
    }

    vcam::NetworkFaults& Faults() { return camera_.device.Faults(); }

    TempBus bus_;
    NetCamera camera_{VEXA_P, "LATE0001"};
    SessionInfo session_;
    std::unique_ptr<SocketProtocol> protocol_;
};

}  // namespace

TEST_F(LateNetworkCamera, AGetAfterATimeOutNeverTakesTheAnswerToTheRequestBefore) {
    // Later than the reply time-out: every get fails; none returns the value an earlier get was
    // answered with.
    Faults().replyDelayMs = 400;
    for (const uint16_t threshold : {110, 220, 330, 440}) {
        SCOPED_TRACE(threshold);
        ASSERT_EQ(protocol_->SetThreshold(threshold), 0);
        uint16_t got = 0;
        EXPECT_NE(protocol_->GetThreshold(&got), 0) << "read " << got;
    }
    // On time again: once the answers still owed to the failed gets are in (or given up), a get
    // has its own answer, and none before it took one of theirs.
    Faults().replyDelayMs = 0;
    ASSERT_EQ(protocol_->SetThreshold(550), 0);
    int rc = -1;
    for (const auto until = steady_clock::now() + seconds(3); rc != 0 && steady_clock::now() < until;) {
        uint16_t got = 0;
        rc = protocol_->GetThreshold(&got);
        if (rc == 0) {
            EXPECT_EQ(got, 5500);  // read back as the camera keeps it, ten times the value set
        }
    }
    EXPECT_EQ(rc, 0);
}

TEST_F(LateNetworkCamera, AReplyTrickledAByteAtATimeEndsAtTheReplyTimeOut) {
    ASSERT_EQ(protocol_->SetThreshold(120), 0);
    Faults().replyByteGapMs = 250;
    uint16_t got = 0;
    const auto start = steady_clock::now();
    EXPECT_NE(protocol_->GetThreshold(&got), 0);
    EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
    Faults().replyByteGapMs = 0;
    // Once the trickle is over, a get has its own answer again.
    int rc = -1;
    for (const auto until = steady_clock::now() + seconds(8); rc != 0 && steady_clock::now() < until;) {
        rc = protocol_->GetThreshold(&got);
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got, 1200);
}

TEST_F(LateNetworkCamera, AHostSlowToReadItsFramesKeepsItsDataChannelAndItsAnswers) {
    ASSERT_EQ(protocol_->StartStream(), 0);
    // Nothing is read from the data channel for a while: the camera answers every command meanwhile.
    uint16_t threshold = 100;
    for (const auto until = steady_clock::now() + milliseconds(1500); steady_clock::now() < until; ++threshold) {
        SCOPED_TRACE(threshold);
        ASSERT_EQ(protocol_->SetThreshold(threshold), 0);
        uint16_t got = 0;
        ASSERT_EQ(protocol_->GetThreshold(&got), 0);
        EXPECT_EQ(got, threshold * 10);
        std::this_thread::sleep_for(milliseconds(30));
    }
    // Then the frames come whole and in step on the channel the camera kept.
    std::vector<uint8_t> buffer(ImageProc::kReadBufferBytes);
    int frames = 0;
    for (int i = 0; i < 200 && frames < 3; ++i) {
        uint32_t size = 0;
        const int rc = protocol_->ReadData(buffer.data(), uint32_t(buffer.size()), &size);
        ASSERT_GE(rc, 0) << "the data channel lost its place";
        frames += size > 0 ? 1 : 0;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(protocol_->Transport()->StreamLink(), LinkState::Up);
}
