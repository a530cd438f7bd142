// Bad input and failing cameras: each gets a clear error, nothing else.
#include <chrono>
#include <fstream>
#include <sstream>

#include "UvcCamera.h"
#include "device/LogCustom.h"

using namespace std::chrono_literals;

namespace {

// Fault fixture: the shared UVC camera plus one check that a refused call put nothing on the wire.
class UvcProtocolFaultTest : public UvcCameraTest {
protected:
    // TakeTransfers empties the log, so each check also resets it for the next one.
    void ExpectNothingSent() { EXPECT_TRUE(camera_.model.TakeTransfers().empty()); }
};

// Closing the log first lets buffered lines reach the file before the whole file is read back as
// one string.
std::string readLog() {
    LogCustom::instance().close();
    std::ifstream in(LogCustom::instance().logFilePath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(UvcProtocolFaultTest, AClosedProtocolLogsAndReturnsMinusOneWithoutSending) {
    // The log is started before the protocol is closed so that the "not opened" messages land in
    // the file readLog reads.
    LogCustom::instance().Init();
    ASSERT_EQ(protocol_->CloseDevice(), 0);
    uint16_t threshold = 77;
    uint8_t mode = 9;
    TalDelayRecord tal{1, {}};
    // Each of these calls stops at the open check and returns -1 before any transfer.
    EXPECT_EQ(protocol_->SetThreshold(3), -1);
    EXPECT_EQ(protocol_->GetThreshold(&threshold), -1);
    EXPECT_EQ(protocol_->SetDataMode(2), -1);
    EXPECT_EQ(protocol_->GetDataMode(&mode), -1);
    EXPECT_EQ(protocol_->SetProperty(kPropTalDelay, &tal, 0), -1);
    // Operations without the open check reach the transport, which is closed.
    Matrix3x3 m{};
    EXPECT_EQ(protocol_->SetCameraIntrinsic(kLensDepth, &m), -1);
    // Start and stop of a closed protocol fail quietly.
    EXPECT_EQ(protocol_->StartStream(), -1);
    EXPECT_EQ(protocol_->StopStream(), -1);
    // The failed gets left the caller's seeded outputs unchanged.
    EXPECT_EQ(threshold, 77);
    EXPECT_EQ(mode, 9);
    ExpectNothingSent();
    // These checks need only the file contents, so readLog runs after every call has been made.
    const std::string log = readLog();
    EXPECT_NE(log.find("UvcProtocol::SetThreshold]:device is not opened."), std::string::npos) << log;
    EXPECT_NE(log.find("UvcProtocol::GetDataMode]:device is not opened."), std::string::npos);
    EXPECT_EQ(log.find("UvcProtocol::StartStream]"), std::string::npos) << log;
    EXPECT_EQ(log.find("UvcProtocol::StopStream]"), std::string::npos) << log;
}

TEST_F(UvcProtocolFaultTest, RefusedCommandsAreFailuresAndLeaveOutputsAlone) {
    // With commands refused by the camera, both sets and gets must report a negative result.
    camera_.device.Faults().refuseCommands = true;
    uint16_t threshold = 77;
    MxMeasuringRange range{};
    range.rangeGroup = 1;
    range.maxDepth[0] = 4242;
    EXPECT_LT(protocol_->SetThreshold(3), 0);
    EXPECT_LT(protocol_->GetThreshold(&threshold), 0);
    EXPECT_LT(protocol_->SetDepthRange(2), 0);
    EXPECT_LT(protocol_->GetMeasuringRange(&range), 0);
    EXPECT_EQ(threshold, 77);
    // The seeded maxDepth survives the refused get, so no part of a failed reply is copied into
    // the record.
    EXPECT_EQ(int{range.maxDepth[0]}, 4242);

    // A value the camera itself refuses.
    camera_.device.Faults().refuseCommands = false;
    EXPECT_LT(protocol_->SetDepthRange(9), 0);
}

TEST_F(UvcProtocolFaultTest, ACameraThatNeverAnswersFailsInBoundedTime) {
    // A mute camera never answers, so each call can only end through the transport's time-out.
    camera_.device.Faults().muteCommands = true;
    uint8_t mode = 4;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(protocol_->SetDataMode(2), 0);
    EXPECT_LT(protocol_->GetDataMode(&mode), 0);
    // Both calls together stay under 2 s with the fixture's 150 ms command time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(mode, 4);
}

TEST_F(UvcProtocolFaultTest, ListsAboveWhatFitsAreRefused) {
    uint16_t addresses[32] = {};
    uint16_t values[32] = {};
    // A register set block has 2 leading bytes plus 4 per pair: 16 pairs need 66 bytes, over the
    // 64-byte block. A get needs 2 plus 2 per address, so 32 addresses also need 66.
    EXPECT_EQ(protocol_->SetRegVal(addresses, values, 16), -1);
    EXPECT_EQ(protocol_->GetRegVal(addresses, values, 32), -1);
    ExpectNothingSent();
    // The largest lists that fit: 2 + 15×4 = 62 bytes for the set and 2 + 31×2 = 64 for the get.
    EXPECT_EQ(protocol_->SetRegVal(addresses, values, 15), 0);  // 62 bytes
    EXPECT_EQ(protocol_->GetRegVal(addresses, values, 31), 0);  // 64 bytes
    // The two accepted calls did send transfers; they are drained so the next ExpectNothingSent
    // sees only what follows.
    camera_.model.TakeTransfers();

    // Byte 1 is the entry count. A set block carries 4 leading bytes before the entries (see the
    // OutModeList table case), so 61 entries would make 65 bytes.
    uint8_t longList[64] = {1, 61};
    EXPECT_EQ(protocol_->SetProperty(kPropOutModeList, longList, 0), -1);
    ExpectNothingSent();

    // The camera's count is checked against the caller's record and the block.
    camera_.model.Update([](vcam::CameraState& s) { s.modeLists[{1, 1}] = vcam::Bytes(40, 3); });
    uint8_t rangeList[11];
    std::memset(rangeList, 0xEE, sizeof rangeList);
    rangeList[0] = 1;
    // With no size given, the 11-byte record cannot hold a count of 40, so the get fails. It must
    // not write into the record past byte 0.
    EXPECT_EQ(protocol_->GetProperty(kPropDepthRangeList, rangeList, nullptr), -1);
    EXPECT_EQ(rangeList[1], 0xEE);
    EXPECT_EQ(rangeList[10], 0xEE);
    uint8_t roomy[64] = {1};
    int32_t room = sizeof roomy;
    // With 64 bytes of room declared, the 40 entries fit and byte 1 carries the count.
    EXPECT_EQ(protocol_->GetProperty(kPropDepthRangeList, roomy, &room), 0);
    EXPECT_EQ(roomy[1], 40);

    // A 100-entry out-mode list cannot fit one 64-byte block, so the get fails. The record keeps
    // the 40 left by the previous get.
    camera_.model.Update([](vcam::CameraState& s) { s.modeLists[{1, 0}] = vcam::Bytes(100, 2); });
    EXPECT_EQ(protocol_->GetProperty(kPropOutModeList, roomy, &room), -1);
    EXPECT_EQ(roomy[1], 40);
}

TEST_F(UvcProtocolFaultTest, CommandsLongerThanTheBlockAreRefused) {
    const uint8_t text[80] = {'x'};
    // An SN block is one selector byte plus the text, so 64 bytes of text would need 65. A PCBA of
    // 80 and a negative length are refused the same way.
    EXPECT_EQ(protocol_->SetSN(text, 64), -1);
    EXPECT_EQ(protocol_->SetPCBA(text, 80), -1);
    EXPECT_EQ(protocol_->SetSN(text, -1), -1);
    ExpectNothingSent();
    // 63 bytes plus the selector fill the block exactly.
    EXPECT_EQ(protocol_->SetSN(text, 63), 0);
    // A get longer than the block reads what one block answers.
    char serial[200];
    EXPECT_EQ(protocol_->GetSN(reinterpret_cast<uint8_t*>(serial), sizeof serial), 0);
    // Only the first byte of text is 'x' and the rest are zeros, so the stored serial reads back
    // as "x".
    EXPECT_STREQ(serial, "x");
}

TEST_F(UvcProtocolFaultTest, InvalidValuesAreRefusedBeforeSending) {
    EXPECT_EQ(protocol_->SetThreshold(6554), -1);  // x 10 does not fit 16 bits
    Matrix3x3 m{};
    DistortionCoefficients c{};
    // Lens 3 is refused for sets and gets alike, and lens 0 for the intrinsic get. The table test
    // uses lenses 1 and 2.
    EXPECT_EQ(protocol_->SetCameraIntrinsic(3, &m), -1);
    EXPECT_EQ(protocol_->GetCameraIntrinsic(0, &m), -1);
    EXPECT_EQ(protocol_->SetCameraDistortion(3, &c), -1);
    EXPECT_EQ(protocol_->GetCameraDistortion(3, &c), -1);
    // For these counts the plane-correction set returns 1 rather than -1, and still sends nothing.
    EXPECT_EQ(protocol_->SetPlaneCorrectionParam(1, nullptr, 0), 1);
    EXPECT_EQ(protocol_->SetPlaneCorrectionParam(1, nullptr, 307201), 1);
    // A null record or output pointer is refused before anything is built.
    EXPECT_EQ(protocol_->SetWDRMode(nullptr), -1);
    EXPECT_EQ(protocol_->GetThreshold(nullptr), -1);
    ExpectNothingSent();
}

TEST_F(UvcProtocolFaultTest, PropertiesTheProtocolDoesNotKnow) {
    uint8_t record[64] = {};
    int32_t size = 5;
    // Unknown property ids give -255, distinct from the -1 of a bad argument, and leave the
    // caller's size untouched.
    EXPECT_EQ(protocol_->SetProperty(0x0E000003, record, 0), -255);
    EXPECT_EQ(protocol_->GetProperty(0x0E000099, record, &size), -255);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(protocol_->SetProperty(kPropTalDelay, nullptr, 0), -1);
    // A range-offset reply takes 19 bytes (one group byte and nine 16-bit values), more than the 5
    // bytes of room declared.
    EXPECT_EQ(protocol_->GetProperty(kPropRangeOffset, record, &size), -1);  // 5 bytes of room
    ExpectNothingSent();
}

TEST_F(UvcProtocolFaultTest, DefaultOperationsAreNotSupported) {
    float a = 0, b = 0;
    uint8_t byte = 0;
    // These operations have no UVC implementation and return -1 whatever their arguments.
    EXPECT_EQ(protocol_->SetRgbExplosureTimeAndGain(1, 2), -1);
    EXPECT_EQ(protocol_->GetRgbExplosureTimeAndGain(&a, &b), -1);
    EXPECT_EQ(protocol_->SetRgbAecEnabled(true), -1);
    EXPECT_EQ(protocol_->SetRgbMirrorEnable(true), -1);
    EXPECT_EQ(protocol_->SetRgbRotationEnable(true), -1);
    EXPECT_EQ(protocol_->GetUpgradeIsSupported(&byte), -1);
    EXPECT_EQ(protocol_->SetUpgradeState(UpgradeStateRecord{}), -1);
    UpgradeStateRecord state{};
    EXPECT_EQ(protocol_->GetUpgradeState(&state), -1);
    EXPECT_EQ(protocol_->RebootCamera(), -1);
}

TEST_F(UvcProtocolFaultTest, ACameraUnpluggedWhileStreaming) {
    // The camera leaves the bus after it has sent two frames.
    camera_.device.Faults().unplugAfterFrames = 2;
    ASSERT_EQ(protocol_->StartStream(), 0);
    std::vector<uint8_t> buffer(8696254);
    uint32_t size = 0;
    ASSERT_TRUE(eventually([&] { return !camera_.device.IsAttached(); }));
    int failures = 0;
    // Six reads with at least four failures leaves room for the two frames sent before the unplug
    // to still be read.
    for (int i = 0; i < 6; ++i)
        failures += protocol_->ReadData(buffer.data(), uint32_t(buffer.size()), &size) != 0;
    EXPECT_GE(failures, 4);
    // After the unplug a command fails too, while the connect-status call and closing still return
    // 0.
    EXPECT_LT(protocol_->SetDataMode(1), 0);
    EXPECT_EQ(protocol_->SetConnectStatus(0), 0);
    EXPECT_EQ(protocol_->CloseDevice(), 0);
}

TEST(UvcProtocolTransportTest, TheSessionDecidesTheTransport) {
    TempBus bus;
    vcam::VirtualUsbCamera camera(bus.path(), VEXA_M, "M1");
    ASSERT_EQ(camera.attachResult, 0);

    // The only variation is the session, so this shows the transport is chosen from linkType and
    // transportKind alone.
    SessionInfo usb;
    usb.linkType = kLinkUsb;
    usb.usb.transportKind = kTransportDirectShow;
    usb.setDevicePath(camera.device.DevicePath());
    UvcProtocol protocol(&usb);  // a video transport on the bus MORVEX_USB_BUS names
    ASSERT_NE(protocol.Transport(), nullptr);
    ASSERT_EQ(protocol.OpenDevice(), 0);
    EXPECT_EQ(protocol.SetDataMode(2), 0);
    // The camera's own state confirms the set reached it over the chosen transport.
    EXPECT_EQ(camera.model.Snapshot().dataMode, 2);

    // A network link, or a USB link with no transport kind, yields no transport at all.
    for (const auto& [link, kind] :
         {std::pair{kLinkNetwork, kTransportDirectShow}, std::pair{kLinkUsb, kTransportNone}}) {
        SessionInfo other = usb;
        other.linkType = link;
        other.usb.transportKind = kind;
        UvcProtocol none(&other);
        // Without a transport, every operation returns -1 and closing still returns 0.
        EXPECT_EQ(none.Transport(), nullptr);
        EXPECT_EQ(none.OpenDevice(), -1);
        Matrix3x3 m{};
        EXPECT_EQ(none.SetCameraIntrinsic(kLensDepth, &m), -1);
        uint32_t size = 0;
        uint8_t byte = 0;
        EXPECT_EQ(none.ReadData(&byte, 1, &size), -1);
        EXPECT_EQ(none.CloseDevice(), 0);
    }
}
