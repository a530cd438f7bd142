// The HID road against a camera whose answers misbehave (the rows of AnswerFaultRows.h): gets of
// the threshold beside gets of the depth range (the other command) through the HID protocol.
// No get returns another request's value with status 0, and the road is right again within
// about 2.5 s.
#include <cstdio>

#include "HidCamera.h"
#include "support/AnswerFaultRows.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kThresholdGroup = 2;
constexpr int kDepthRangeGroup = 9;
constexpr double kRecoverySeconds = 3.0;

class HidAnswerRoad : public HidCameraTest, public ::testing::WithParamInterface<AnswerFaultRow> {
protected:
    // A get of the threshold and one of the depth range, each set to a value of its own just
    // before.
    void Get(GetLog* log) {
        const uint16_t value = next_++;
        const int32_t range = int32_t(value % 7);
        camera_.model.Update([&](vcam::CameraState& s) {
            s.thresholdTimes10 = value;
            s.depthRange = uint8_t(range);
        });
        uint16_t got = 0;
        const bool ok = protocol_->GetThreshold(&got) == 0;
        log->Add(ok, got == value);
        int32_t gotRange = -1;
        const bool rangeOk = protocol_->GetDepthRange(&gotRange) == 0;
        other_.Add(rangeOk, gotRange == range);
    }

    uint16_t next_ = 1000;
    GetLog other_;
};

}  // namespace

TEST_P(HidAnswerRoad, NoStaleValueAndRecovery) {
    const AnswerFaultRow& row = GetParam();
    vcam::AnswerFaults& faults = camera_.hid->Faults().answers;
    GetLog log;
    const auto start = GetLog::Clock::now();
    row.start(faults, kThresholdGroup, kDepthRangeGroup);
    // The HID road has no heartbeat: the other command is read all along.
    while (GetLog::Clock::now() - start < milliseconds(row.windowMs)) Get(&log);
    mendAnswers(faults);
    const auto mended = GetLog::Clock::now();
    while (!(log.Settled() && other_.Settled()) && GetLog::Clock::now() - mended < seconds(6)) Get(&log);
    const auto since = row.lasting ? mended : start;
    std::printf("%s\n", log.Figures("hid", row.name, since, "threshold").c_str());
    std::printf("%s\n", other_.Figures("hid", row.name, since, "depth range").c_str());
    EXPECT_EQ(log.Stale(), 0) << "threshold gets returned another request's value with status 0";
    EXPECT_EQ(other_.Stale(), 0) << "depth range gets returned another request's value with status 0";
    EXPECT_TRUE(log.Settled() && other_.Settled());
    EXPECT_LE(log.SecondsToRecover(since), kRecoverySeconds);
    EXPECT_LE(other_.SecondsToRecover(since), kRecoverySeconds);
}

INSTANTIATE_TEST_SUITE_P(Rows, HidAnswerRoad, ::testing::ValuesIn(answerFaultRows()),
                         [](const ::testing::TestParamInfo<AnswerFaultRow>& info) { return info.param.name; });
