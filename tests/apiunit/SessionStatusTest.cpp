// The session against the camera's status record: the first start sends the ini settings
// through the session's own setters, setters before any status block adopt their value, and a
// plane-correction read that fills nothing leaves no table.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "device/LogCustom.h"
#include "pipeline/Config.h"
#include "platforms/DXCtl.h"
#include "protocol/UvcProtocol.h"
#include "session/BaseSession.h"
#include "support/TempBus.h"
#include "usb/BasicStream.h"
#include "usb/VirtualUsbCamera.h"

namespace {

// The small stream, with chosen bytes of the status block held at fixed values: a camera that
// took a setting but does not show it.
class HeldStatusStream : public vcam::StreamSource {
public:
    void hold(std::size_t at, uint8_t value) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_[at] = value;
    }
    std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                           const vcam::StreamSettings& settings) override {
        vcam::StreamSettings s = settings;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& [at, value] : held_) {
                if (at < s.statusPayload.size()) s.statusPayload[at] = value;
            }
        }
        return basic_.nextBuffer(out, capacity, frameNumber, s);
    }

private:
    vcam::BasicStream basic_;
    std::mutex mutex_;
    std::map<std::size_t, uint8_t> held_;
};

// The session's pipeline settings, for the plane-correction table it hands on.
class InspectedSession : public BaseSession {
public:
    using BaseSession::BaseSession;
    using BaseSession::pipelineConfig;
};

class SessionStatus : public ::testing::Test {
protected:
    void SetUp() override {
        LogCustom::instance().Init();
        ASSERT_EQ(camera_.attachResult, 0);
        info_.deviceType = VEXA_N;
        info_.linkType = kLinkUsb;
        info_.usb.transportKind = kTransportDirectShow;
        info_.setDevicePath(camera_.device.DevicePath());
    }
    void TearDown() override {
        session_.reset();
        Config::releaseShared();
        LogCustom::instance().close();
    }

    InspectedSession& open(bool withIni) {
        session_ = std::make_unique<InspectedSession>(
            info_, std::make_unique<UvcProtocol>(&info_, std::make_unique<DXCtl>(bus_.path())), nullptr);
        if (withIni) {
            EXPECT_EQ(session_->ResetByIniFile(VEXA_N, 0), 0) << "the model's ini beside the tests";
        }
        EXPECT_EQ(session_->OpenDevice(), 0);
        return *session_;
    }

    std::string log() {
        std::ifstream in(LogCustom::instance().logFilePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempBus bus_;
    HeldStatusStream stream_;  // constructed before the camera that reads it
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_N, "STATUS1", 60.0, &stream_};
    SessionInfo info_;
    std::unique_ptr<InspectedSession> session_;
};

}  // namespace

TEST_F(SessionStatus, FirstStartSendsTheIniSettingsThroughTheSetters) {
    // The camera takes the GMM gain but its status block never shows it.
    stream_.hold(11, 0x4D);
    BaseSession& s = open(true);
    ASSERT_EQ(s.StartStream(), 0);
    const auto state = camera_.model.Snapshot();
    // The pulse-count record carries the depth range of the ini (config_vexa_n.ini: 1) in its top byte.
    EXPECT_EQ(s.depthRange(), 1);
    EXPECT_EQ(int{state.pulse[3]}, 1);
    // The gain was sent through the confirming setter, which waited for the status block.
    EXPECT_NE(log().find("receive m_GmmGain 77"), std::string::npos);
}

namespace {

// Every confirming setter, and how the session shows that it kept the value (where it does).
struct ConfirmedSetter {
    const char* what;
    std::function<int(BaseSession&)> set;
    std::function<bool(BaseSession&)> kept;
};

std::vector<ConfirmedSetter> confirmedSetters() {
    return {
        {"threshold", [](BaseSession& x) { return x.SetThreshold(31); },
         [](BaseSession& x) { return x.threshold() == 31; }},
        {"depth range", [](BaseSession& x) { return x.SetDepthRange(2); },
         [](BaseSession& x) { return x.depthRange() == 2; }},
        {"data mode", [](BaseSession& x) { return x.SetDataMode(1); },
         [](BaseSession& x) { return x.dataMode() == 1; }},
        {"GMM gain", [](BaseSession& x) { return x.SetGMMGain(500, 0); }, nullptr},
        {"IR S2", [](BaseSession& x) { return x.SetIRS2Enable(0); }, nullptr},
        {"slave mode", [](BaseSession& x) { return x.SetSlaveModeEnabled(true); }, nullptr},
        {"pulse count",
         [](BaseSession& x) {
             return x.SetPulseCountConfig(PulseCountRecord{1200, {}});
         },
         [](BaseSession& x) { return x.GetPulseCountScaled() > 30.0f; }},
    };
}

}  // namespace

TEST_F(SessionStatus, SettersBeforeTheFirstStatusBlockAdoptTheirValue) {
    BaseSession& s = open(false);
    // Open, not streaming: no status block can arrive, so nothing is polled for.
    for (const auto& row : confirmedSetters()) {
        EXPECT_EQ(row.set(s), 0) << row.what;
        if (row.kept) {
            EXPECT_TRUE(row.kept(s)) << row.what;
        }
    }
    EXPECT_EQ(log().find("is failed."), std::string::npos);
}

// Once the stream stops the camera's last status block no longer stands: the setters behave as
// before the first one.
TEST_F(SessionStatus, AfterTheStreamStopsTheSettersAdoptTheirValue) {
    for (std::size_t at : {0, 1, 6, 7, 8, 9, 10, 11, 12, 17, 18})
        stream_.hold(at, 0x22);  // a camera that shows none of the values below
    BaseSession& s = open(false);
    ASSERT_EQ(s.StartStream(), 0);
    EXPECT_EQ(s.SetThreshold(40), -1);  // the status block is there and disagrees
    ASSERT_EQ(s.StopStream(), 0);
    const std::size_t before = log().size();
    for (const auto& row : confirmedSetters()) {
        EXPECT_EQ(row.set(s), 0) << row.what;
        if (row.kept) {
            EXPECT_TRUE(row.kept(s)) << row.what;
        }
    }
    EXPECT_EQ(log().find("is failed.", before), std::string::npos);
}

TEST_F(SessionStatus, OnceStreamingTheSettersConfirmAgainstTheStatusBlock) {
    stream_.hold(17, 0x22);  // the threshold the camera shows never changes
    BaseSession& s = open(false);
    ASSERT_EQ(s.StartStream(), 0);
    EXPECT_EQ(s.SetThreshold(40), -1);
    EXPECT_NE(log().find("set Threshold 40   receive Threshold "), std::string::npos);
    EXPECT_EQ(s.SetGMMGain(300, 0), 0);  // shown by the camera
}

TEST_F(SessionStatus, APlaneCorrectionReadThatFillsNothingLeavesNoTable) {
    // Camera total: 0 (no table stored), then a table of 100 words.
    for (const uint32_t words : {0u, 100u}) {
        SCOPED_TRACE(words);
        if (words != 0) {
            camera_.model.Update([words](vcam::CameraState& c) {
                c.planeTotal = words * 4;
                c.planeValue = 7;
                c.planeData.assign(words * 4, 0x11);
            });
        }
        InspectedSession& s = open(false);
        ASSERT_EQ(s.StartStream(), 0);
        const PipelineConfig config = s.pipelineConfig();
        EXPECT_EQ(config.planeCorrection.valid, words != 0);
        if (words != 0) {
            EXPECT_EQ(config.planeCorrection.value, 7);
        }
        ASSERT_EQ(s.StopStream(), 0);
        ASSERT_EQ(s.CloseDevice(), 0);
    }
}
