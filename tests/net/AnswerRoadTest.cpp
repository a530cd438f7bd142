// The network road against a camera whose answers misbehave (the rows of AnswerFaultRows.h),
// through the exported API with the device manager's heartbeat running: no get returns another
// request's value with status 0, the road is right again within about 2.5 s, the camera is never
// found lost for it, and once the camera is lost a get on its handle does not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NetCamera.h"
#include "support/AnswerFaultRows.h"
#include "support/TempBus.h"

using namespace std::chrono;

namespace {

constexpr int kThresholdGroup = 2;
constexpr int kHeartbeatGroup = 28;
// The road is right again within about 2.5 s; a loaded machine is given half a second more.
constexpr double kRecoverySeconds = 3.0;

class NetworkAnswerRoad : public ::testing::TestWithParam<AnswerFaultRow> {
protected:
    void SetUp() override {
        ASSERT_EQ(camera_.startResult, 0);
        ::setenv("MORVEX_NETWORK_DISCOVERY", "1", 1);
        ASSERT_EQ(Mx2_Initialize(), 0);
        ASSERT_TRUE(eventually([&] { return deviceStateOf(uri_) == MX_DEVICE_STATE_PRESENT; }, 5000));
        ASSERT_EQ(Mx2_OpenDevice(uri_.c_str(), &handle_), 0);
        ASSERT_EQ(Mx2_StartStream(handle_, 0), 0);
    }
    void TearDown() override {
        if (handle_ != nullptr) Mx2_CloseDevice(handle_);
        EXPECT_EQ(Mx2_Shutdown(), 0);
    }

    // One get of the threshold, set to a value of its own just before.
    void Get(GetLog* log) {
        const uint16_t value = next_++;
        camera_.model.Update([value](vcam::CameraState& s) { s.thresholdTimes10 = value; });
        uint16_t got = 0;
        const bool ok = Mx2_GetThreshold(handle_, 0, &got) == MX_STATUS_OK;
        log->Add(ok, got == value);
    }
    // Whether the camera was found lost while it was watched, and when its heartbeats came.
    void Watch() {
        const auto now = GetLog::Clock::now();
        // Present is no loss: an announcement sent before the open may still say so.
        const int32_t state = deviceStateOf(uri_);
        if (!lostAt_ && state != MX_DEVICE_STATE_OPENED && state != MX_DEVICE_STATE_PRESENT) {
            lostAt_ = now;
            lostState_ = state;
        }
        for (const auto& r : camera_.device.TakeRequests())
            if (r.id == (kHeartbeatGroup | 0x80)) heartbeats_.push_back(now);
    }
    std::string State(GetLog::Clock::time_point start) const {
        char text[128];
        if (lostAt_) {
            std::snprintf(text, sizeof text, "found lost (state %d) after %.2f s", lostState_,
                          std::chrono::duration<double>(*lostAt_ - start).count());
        } else if (heartbeats_.size() >= 2) {
            // Heartbeats keep their cadence: a lost answer holds none back.
            std::snprintf(text, sizeof text, "listed, heartbeats %.2f s apart at most", LongestHeartbeatGap());
        } else {
            std::snprintf(text, sizeof text, "listed");
        }
        return text;
    }
    double LongestHeartbeatGap() const {
        double gap = 0;
        for (std::size_t i = 1; i < heartbeats_.size(); ++i)
            gap = std::max(gap, std::chrono::duration<double>(heartbeats_[i] - heartbeats_[i - 1]).count());
        return gap;
    }

    TempBus bus_;
    NetCamera camera_{VEXA_P, "ANSWER01"};
    const std::string uri_ = "VEXA_P:ANSWER01";
    MxDeviceHandle handle_ = nullptr;
    uint16_t next_ = 1000;
    std::optional<GetLog::Clock::time_point> lostAt_;
    int32_t lostState_ = 0;
    std::vector<GetLog::Clock::time_point> heartbeats_;
};

}  // namespace

TEST_P(NetworkAnswerRoad, NoStaleValueRecoveryAndTheListKept) {
    const AnswerFaultRow& row = GetParam();
    vcam::NetworkFaults& faults = camera_.device.Faults();
    GetLog log;
    const auto start = GetLog::Clock::now();
    row.start(faults.answers, kThresholdGroup, kHeartbeatGroup);
    while (GetLog::Clock::now() - start < milliseconds(row.windowMs)) {
        if (row.getsDuring) {
            Get(&log);
        } else {
            std::this_thread::sleep_for(milliseconds(20));
        }
        Watch();
    }
    mendAnswers(faults.answers);
    const auto mended = GetLog::Clock::now();
    while (!log.Settled() && GetLog::Clock::now() - mended < seconds(6)) {
        Get(&log);
        Watch();
    }
    // A fault that lasts, or one the application did not read through, is over when mended.
    const auto since = row.lasting || !row.getsDuring ? mended : start;
    std::printf("%s\n", log.Figures("network", row.name, since, State(start).c_str()).c_str());
    EXPECT_EQ(log.Stale(), 0) << "gets returned another request's value with status 0";
    EXPECT_TRUE(log.Settled());
    EXPECT_LE(log.SecondsToRecover(since), kRecoverySeconds);
    EXPECT_FALSE(lostAt_.has_value()) << "the camera was found lost";

    // The data channel goes: the camera is found lost, and its handle's gets no longer answer
    // although the camera still would.
    faults.closeMidFrame = true;
    ASSERT_TRUE(eventually([&] { return deviceStateOf(uri_) == MX_DEVICE_STATE_UNCONNECTED; }, 4000));
    uint16_t got = 0;
    EXPECT_NE(Mx2_GetThreshold(handle_, 0, &got), MX_STATUS_OK);
}

INSTANTIATE_TEST_SUITE_P(Rows, NetworkAnswerRoad, ::testing::ValuesIn(answerFaultRows()),
                         [](const ::testing::TestParamInfo<AnswerFaultRow>& info) { return info.param.name; });
