// Session settings on a session over a virtual camera: the firmware upgrade's order of steps,
// the lens record of the caller, and the switches of a session without a pre-processing object.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/LogCustom.h"
#include "platforms/DXCtl.h"
#include "protocol/UvcProtocol.h"
#include "session/BaseSession.h"
#include "support/RecordingUpgrader.h"
#include "support/TempBus.h"
#include "support/UpgradableProtocol.h"
#include "usb/VirtualUsbCamera.h"

namespace {

// Does nothing. Only its registration matters: once it is set, StartUpgradeFirmWare gets past the
// -4 refusal.
void statusCallback(int32_t, int32_t) {}

class SessionSettings : public ::testing::Test {
protected:
    void SetUp() override {
        LogCustom::instance().Init();
        // The virtual camera must have attached, or nothing below can open.
        ASSERT_EQ(camera_.attachResult, 0);
        // Gives the camera a firmware version for the upgrade to compare against. The image from
        // writeImage is expected to count as newer.
        camera_.model.Update([](vcam::CameraState& s) { s.firmwareVersion = "VX_20240315_V31"; });
        info_.deviceType = VEXA_N;
        info_.linkType = kLinkUsb;
        info_.usb.transportKind = kTransportDirectShow;
        info_.setDevicePath(camera_.device.DevicePath());
    }
    // Removes the installed upgrader so the next test starts without one.
    void TearDown() override { upgrade_link::install(nullptr); }

    // A session over the camera; vad: with the pre-processing object.
    std::unique_ptr<BaseSession> makeSession(bool vad, UpgradableProtocol** protocol = nullptr) {
        auto p = std::make_unique<UpgradableProtocol>(&info_, std::make_unique<DXCtl>(bus_.path()));
        // The session owns the protocol; the test keeps this raw pointer only to read its recorded
        // steps.
        if (protocol != nullptr) *protocol = p.get();
        // With vad false the session gets no pre-processing object, which is the case
        // SwitchesWithoutAPreProcessingObject depends on.
        std::unique_ptr<APIVadAdiRuvuvoz> library(vad ? Get_APIVadAdiRuvuvoz() : nullptr);
        return std::make_unique<BaseSession>(info_, std::move(p), std::move(library));
    }

    std::string writeImage() {
        std::vector<uint8_t> b(600, 0);
        b[4] = 0xE8;  // 2024
        b[5] = 0x07;
        b[6] = 5;
        b[7] = 1;
        b[45] = 40;  // version
        b[50] = 2;
        const uint32_t size = uint32_t(b.size());
        // The image's own length (600) is stored at offset 51 in host byte order. The upgrade test
        // expects the upgrader to read it back.
        std::memcpy(&b[51], &size, 4);
        const int32_t checksum = -7;
        // Stored at offset 55 and expected back as the image checksum, -7.
        std::memcpy(&b[55], &checksum, 4);
        const std::string path = bus_.root() + "/Firmware.img";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        return path;
    }

    // Reads the whole current log file, so tests can search it for messages written during the
    // test.
    std::string log() {
        std::ifstream in(LogCustom::instance().logFilePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempBus bus_;
    // Declared after bus_, so it is constructed after the bus whose path it takes.
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_N, "UNIT1", 60.0};
    SessionInfo info_;
};

}  // namespace

TEST_F(SessionSettings, UpgradeIsRefusedBeforeTheStreamStopsWhenNoCallbackIsSet) {
    UpgradableProtocol* protocol = nullptr;
    auto session = makeSession(true, &protocol);
    ASSERT_EQ(session->OpenDevice(), 0);
    ASSERT_EQ(session->StartStream(), 0);
    const std::string path = writeImage();

    // Without an upgrade object nothing happens to the camera.
    EXPECT_EQ(session->StartUpgradeFirmWare(path.c_str()), -255);
    EXPECT_TRUE(protocol->steps.empty());

    auto upgrader = std::make_shared<RecordingUpgrader>();
    upgrade_link::install(upgrader);
    // With an upgrader but no status callback the call is refused with -4, before the stream is
    // stopped.
    EXPECT_EQ(session->StartUpgradeFirmWare(path.c_str()), -4);
    EXPECT_TRUE(protocol->steps.empty()) << "the stream kept running";
    EXPECT_TRUE(session->pipeline().streaming());
    EXPECT_EQ(upgrader->begun, 0);

    ASSERT_EQ(session->SetUpgradeStatusCallback(statusCallback), 0);
    protocol->stateResult = -1;
    // A failing state change returns -3, and the upgrader is not started.
    EXPECT_EQ(session->StartUpgradeFirmWare(path.c_str()), -3);
    EXPECT_EQ(upgrader->begun, 0);

    protocol->steps.clear();
    protocol->stateResult = 0;
    ASSERT_EQ(session->StartStream(), 0);
    EXPECT_EQ(session->StartUpgradeFirmWare(path.c_str()), 0);  // a newer image
    // A successful start first stops the stream and then sets state 1, in that order, before the
    // upgrader begins.
    EXPECT_EQ(protocol->steps, (std::vector<std::string>{"stop", "state 1"}));
    EXPECT_FALSE(session->pipeline().streaming());
    EXPECT_EQ(upgrader->begun, 1);
    EXPECT_EQ(upgrader->path, path);
    EXPECT_EQ(upgrader->image.size, 600);
    EXPECT_EQ(upgrader->image.checksum, -7);
    EXPECT_NE(log().find("Upgrade Ready"), std::string::npos);
}

TEST_F(SessionSettings, SetLensLeavesTheCallersRecord) {
    auto session = makeSession(true);
    ASSERT_EQ(session->OpenDevice(), 0);
    ASSERT_EQ(session->StartStream(), 0);
    const LensRecord asked{2, 1, 640, 480, 30, 2};
    LensRecord record = asked;
    // The session may send a different height to the camera, but the caller's record must come
    // back byte for byte unchanged.
    ASSERT_EQ(session->SetLens(&record), 0);
    EXPECT_EQ(std::memcmp(&record, &asked, sizeof record), 0);
    const auto lens = camera_.model.Snapshot().lenses.at(2);
    // The camera stores the height in bytes 4 and 5, low byte first.
    EXPECT_EQ(lens[4] | lens[5] << 8, 360);  // the camera streams it as 640x360
    // The session still reports the height that was asked for, not the one sent to the camera.
    EXPECT_EQ(session->streamSize(kFrameColour).height, 480);
    LensRecord read{};
    read.type = 2;
    ASSERT_EQ(session->GetLens(&read), 0);
    EXPECT_EQ(int{read.height}, 480);
}

TEST_F(SessionSettings, SwitchesWithoutAPreProcessingObject) {
    auto session = makeSession(false);
    BaseSession& s = *session;
    using Set = int (BaseSession::*)(bool);
    using Get = int (BaseSession::*)(bool*);
    const std::pair<Set, Get> switches[] = {
        {&BaseSession::SetComputeRealDepthCorrectionEnabled,
         &BaseSession::GetComputeRealDepthCorrectionEnabled},
        {&BaseSession::SetSmoothingFilterEnabled, &BaseSession::GetSmoothingFilterEnabled},
        {&BaseSession::SetDepthDistortionCorrectionEnabled,
         &BaseSession::GetDepthDistortionCorrectionEnabled},
        {&BaseSession::SetIrDistortionCorrectionEnabled, &BaseSession::GetIrDistortionCorrectionEnabled},
        {&BaseSession::SetRGBDistortionCorrectionEnabled, &BaseSession::GetRGBDistortionCorrectionEnabled},
        {&BaseSession::SetRGBCorrectionEnabled, &BaseSession::GetRGBCorrectionEnabled},
        {&BaseSession::SetMapperEnabledDepthToRGB, &BaseSession::GetMapperEnabledDepthToRGB},
        {&BaseSession::SetMapperEnabledRGBToDepth, &BaseSession::GetMapperEnabledRGBToDepth},
        {&BaseSession::SetMapperEnabledRGBToIR, &BaseSession::GetMapperEnabledRGBToIR},
        {&BaseSession::SetTimeFilterEnabled, &BaseSession::GetTimeFilterEnabled},
        {&BaseSession::SetSpatialFilterEnabled, &BaseSession::GetSpatialFilterEnabled},
    };
    for (const auto& sw : switches) {
        bool value = true;
        // Each switch is refused with -1 when there is no pre-processing object, and the get
        // leaves the caller's value as it was.
        EXPECT_EQ((s.*sw.first)(true), -1);
        EXPECT_EQ((s.*sw.second)(&value), -1);
        EXPECT_TRUE(value) << "left as it was";
    }
    EXPECT_EQ(s.SetOutOfMaxRange(1), -1);
    EXPECT_EQ(s.SetPreProcessOption(), -1);
    EXPECT_EQ(s.SetTimeFilterDepth(1), -1);
    EXPECT_EQ(s.SetFilterParameters(VadFilterParams{}), -1);
    EXPECT_EQ(s.SetAlgoType(1), -1);
    // Synchronisation belongs to the pipeline itself.
    bool sync = true;
    // Synchronisation works without a pre-processing object, and the get then reads back false.
    EXPECT_EQ(s.SetSynchronizeEnabled(false), 0);
    EXPECT_EQ(s.GetSynchronizeEnabled(&sync), 0);
    EXPECT_FALSE(sync);
    EXPECT_NE(log().find("no pre-processing object."), std::string::npos);
}

TEST_F(SessionSettings, PulseCountAndKeptValues) {
    auto session = makeSession(true);
    BaseSession& s = *session;
    ASSERT_EQ(s.OpenDevice(), 0);
    ASSERT_EQ(s.StartStream(), 0);
    ASSERT_EQ(s.SetPulseCount(1000), 0);
    // The scaled value comes from the count just set.
    EXPECT_FLOAT_EQ(s.GetPulseCountScaled(), 25.344f);
    const auto pulse = camera_.model.Snapshot().pulse;
    // The camera stores the count in bytes 0 and 1, low byte first.
    EXPECT_EQ(pulse[0] | pulse[1] << 8, 1000);
    uint16_t count = 0;
    ASSERT_EQ(s.GetPulseCount(&count), 0);
    EXPECT_EQ(count, 1000);

    uint8_t extra[6] = {1, 2, 3, 4, 5, 6};
    // Returns the same pointer, with byte 4 cleared and byte 5 untouched.
    EXPECT_EQ(s.clearFrameModeExtra(extra), extra);
    EXPECT_EQ(extra[4], 0);
    EXPECT_EQ(extra[5], 6);
    EXPECT_EQ(s.reserved11(), 0);
    EXPECT_EQ(s.SetWDRStyle(1), -1);  // only in the multi-range data mode
    int32_t option = -1;
    ASSERT_EQ(s.setOption(ImageProc::kOptionColour, 0), 0);
    // The colour option reads back the 0 it was set to.
    ASSERT_EQ(s.getOption(ImageProc::kOptionColour, &option), 0);
    EXPECT_EQ(option, 0);
}
