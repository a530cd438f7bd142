// The device manager's heartbeat of an open, idle network camera, through the exported API: a lost
// heartbeat answer is one miss and holds back no later heartbeat, so a camera that answers all its
// heartbeats but a few stays opened; a camera that stops answering is marked unconnected within
// about 2.5 s of its last answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "NetCamera.h"
#include "support/TempBus.h"

using namespace std::chrono;

namespace {

using Clock = steady_clock;
constexpr uint8_t kHeartbeatRequest = 28 | 0x80;

// Heartbeat answers the camera drops, by their number among the heartbeats it is sent.
struct LostAnswers {
    const char* name;
    std::vector<uint32_t> lost;  // ascending, from 1
};

class Heartbeat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(camera_.startResult, 0);
        ::setenv("MORVEX_NETWORK_DISCOVERY", "1", 1);
        ASSERT_EQ(Mx2_Initialize(), 0);
        initialised_ = true;
        ASSERT_TRUE(eventually([&] { return deviceStateOf(uri_) == MX_DEVICE_STATE_PRESENT; }, 5000));
        ASSERT_EQ(Mx2_OpenDevice(uri_.c_str(), &handle_), 0);
        ASSERT_EQ(Mx2_StartStream(handle_, 0), 0);
    }
    void TearDown() override {
        if (HasFailure()) std::system(("tail -n 40 $(find " + bus_.root() + " -name '*.txt') 1>&2").c_str());
        if (handle_ != nullptr) Mx2_CloseDevice(handle_);
        if (initialised_) {
            EXPECT_EQ(Mx2_Shutdown(), 0);
        }
    }

    // Takes the heartbeats the camera was sent since the last look, and whether it is still opened.
    void Watch() {
        const auto now = Clock::now();
        for (const auto& r : camera_.device.TakeRequests())
            if (r.id == kHeartbeatRequest) beats_.push_back(now);
        const int32_t state = deviceStateOf(uri_);
        if (!lostAt_ && state == MX_DEVICE_STATE_UNCONNECTED) lostAt_ = now;
    }
    void WatchFor(milliseconds period) {
        for (const auto until = Clock::now() + period; Clock::now() < until;) {
            Watch();
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    double LongestGap() const {
        double gap = 0;
        for (std::size_t i = 1; i < beats_.size(); ++i)
            gap = std::max(gap, duration<double>(beats_[i] - beats_[i - 1]).count());
        return gap;
    }
    // The most misses in a row the device manager counted, as its log tells them.
    int MostMisses() const {
        int most = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(bus_.root())) {
            if (entry.path().extension() != ".txt") continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                const auto at = line.find("pDeviceInfo->missCount ");
                if (at != std::string::npos) most = std::max(most, std::atoi(line.c_str() + at + 23));
            }
        }
        return most;
    }

    TempBus bus_;
    NetCamera camera_{VEXA_P, "BEAT0002"};
    const std::string uri_ = "VEXA_P:BEAT0002";
    MxDeviceHandle handle_ = nullptr;
    bool initialised_ = false;
    std::vector<Clock::time_point> beats_;
    std::optional<Clock::time_point> lostAt_;
};

inline void PrintTo(const LostAnswers& row, std::ostream* out) {
    *out << row.name;
}

class LostHeartbeatAnswers : public Heartbeat, public ::testing::WithParamInterface<LostAnswers> {};

}  // namespace

TEST_P(LostHeartbeatAnswers, EachIsOneMissAndTheCameraStaysOpened) {
    const LostAnswers& row = GetParam();
    vcam::AnswerFaults& faults = camera_.device.Faults().answers;
    WatchFor(milliseconds(600));  // the open's own exchanges are over
    faults.dropCommand = 28;
    uint32_t counted = 0;
    for (const uint32_t nth : row.lost) {
        // The drop counts answers from the moment it is set: from the one after the last drop.
        faults.dropNth = nth - counted;
        counted = nth;
        for (const auto until = Clock::now() + seconds(8);
             faults.dropNth.load() != 0 && Clock::now() < until;)
            WatchFor(milliseconds(5));
        ASSERT_EQ(faults.dropNth.load(), 0u) << "the camera was sent too few heartbeats";
    }
    WatchFor(milliseconds(3000));
    const int misses = MostMisses();
    std::printf("[figures] %s: most misses in a row %d, heartbeats %.2f s apart at most, %s\n", row.name,
                misses, LongestGap(), lostAt_ ? "marked unconnected" : "stays opened");
    EXPECT_FALSE(lostAt_.has_value()) << "the camera was marked unconnected";
    // Consecutive lost answers are one miss each; an answer in between starts the count again.
    // A loaded machine may hold one more reply past its time-out.
    const bool inARow = row.lost.size() > 1 && row.lost[1] == row.lost[0] + 1;
    EXPECT_GE(misses, inARow ? 2 : 1);
    EXPECT_LE(misses, (inARow ? 2 : 1) + 1);
    // Heartbeats go every 500 ms; a lost answer only adds its own reply wait.
    EXPECT_LT(LongestGap(), 1.5);
}

INSTANTIATE_TEST_SUITE_P(Rows, LostHeartbeatAnswers,
                         ::testing::Values(LostAnswers{"OneLost", {1}}, LostAnswers{"TwoLostInARow", {1, 2}},
                                           LostAnswers{"TwoLostApart", {1, 3}}),
                         [](const ::testing::TestParamInfo<LostAnswers>& info) { return info.param.name; });

TEST_F(Heartbeat, ACameraThatStopsAnsweringIsMarkedUnconnectedWithinAboutTwoAndAHalfSeconds) {
    WatchFor(milliseconds(1200));
    ASSERT_FALSE(beats_.empty());
    camera_.device.Faults().muteCommands = true;
    Watch();
    // The last heartbeat it was sent before it fell silent is the last it answered.
    const Clock::time_point lastAnswer = beats_.back();
    for (const auto until = Clock::now() + seconds(8); !lostAt_ && Clock::now() < until;)
        WatchFor(milliseconds(5));
    ASSERT_TRUE(lostAt_.has_value());
    const double took = duration<double>(*lostAt_ - lastAnswer).count();
    std::printf("[figures] silent camera: marked unconnected %.2f s after its last answer\n", took);
    // Five heartbeats are missed first; a loaded machine is given two seconds more than 2.5 s.
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 4.5);
}
