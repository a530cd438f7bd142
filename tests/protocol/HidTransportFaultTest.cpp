// The HID transport against a virtual camera whose HID side misbehaves: no answer, a late one,
// an answer to another command first, a count byte above the report; and the choice of the HID
// interface among several cameras.
#include <chrono>
#include <thread>

#include "HidCamera.h"
#include "host/Hid.h"
#include "support/VcamProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

class HidTransportFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(camera_.attachResult, 0);
        HidOpenArgument open;
        open.vid = camera_.hid->Describe().vid;
        open.pid = camera_.hid->Describe().pid;
        ASSERT_EQ(io_.OpenDevice(open), 0);
        camera_.model.Update([](vcam::CameraState& s) { s.depthRange = 5; });
    }

    // A get of the depth range (group 9, one byte).
    int GetDepthRange(uint8_t* value) { return io_.SetCmd(9, value, 1, 1, kCmdGet); }

    vcam::HidFaults& Faults() { return camera_.hid->Faults(); }

    TempBus bus_;
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_K, "F1", 30.0};
    HIDIO io_{bus_.path()};
};

}  // namespace

TEST_F(HidTransportFaultTest, AnAnsweredGetCopiesTheReply) {
    uint8_t value = 0;
    EXPECT_EQ(GetDepthRange(&value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(io_.UsagePage(), vcam::UsbHidDevice::kUsagePage);
    EXPECT_EQ(io_.InputReportLength(), 64);
}

TEST_F(HidTransportFaultTest, ADeviceThatNeverAnswersFailsWithinASecond) {
    Faults().muteReplies = true;
    const uint32_t before = camera_.hid->ReportsServed();
    uint8_t value = 0x5A;
    const auto start = Clock::now();
    const int rc = GetDepthRange(&value);
    const auto took = Clock::now() - start;
    EXPECT_EQ(rc, HIDIO::kNoReply);
    EXPECT_EQ(value, 0x5A);  // the caller's byte as it was, not reported as read
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    // The request, and one re-send after each of the five cycles of reads.
    EXPECT_EQ(camera_.hid->ReportsServed() - before, 1u + HIDIO::kCycles);
}

TEST_F(HidTransportFaultTest, AnswersToOtherCommandsAndOwnReportsAreSkipped) {
    Faults().otherReplyFirst = true;
    Faults().strayReportFirst = true;
    uint8_t value = 0;
    EXPECT_EQ(GetDepthRange(&value), 0);
    EXPECT_EQ(value, 5);
}

TEST_F(HidTransportFaultTest, ALateAnswerIsTakenAndTheOneAfterItDoesNotLinger) {
    // Later than one cycle of reads: the request goes out again and the first answer is used.
    Faults().replyDelayMs = 150;
    uint8_t value = 0;
    const uint32_t before = camera_.hid->ReportsServed();
    EXPECT_EQ(GetDepthRange(&value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_GE(camera_.hid->ReportsServed() - before, 2u);
    // The answer to the re-sent request comes later still; it must not answer the next get.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Faults().replyDelayMs = 0;
    camera_.model.Update([](vcam::CameraState& s) { s.depthRange = 7; });
    EXPECT_EQ(GetDepthRange(&value), 0);
    EXPECT_EQ(value, 7);
}

TEST_F(HidTransportFaultTest, AfterADroppedAnswerEachGetIsSoonOneReportAgain) {
    Faults().answers.dropNth = 1;
    uint8_t value = 0;
    const uint32_t before = camera_.hid->ReportsServed();
    EXPECT_EQ(GetDepthRange(&value), 0);  // answered after its re-send
    EXPECT_EQ(value, 5);
    EXPECT_EQ(camera_.hid->ReportsServed() - before, 2u);
    // Once the answer owed to the first report can no longer come, a get is one report again,
    // answered with its own value; meanwhile no get takes another's.
    int onePerGet = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(3); onePerGet < 3 && Clock::now() < until;) {
        const uint8_t range = uint8_t(1 + onePerGet);
        camera_.model.Update([range](vcam::CameraState& s) { s.depthRange = range; });
        const uint32_t served = camera_.hid->ReportsServed();
        value = 0;
        const int rc = GetDepthRange(&value);
        if (rc == 0) {
            EXPECT_EQ(value, range);
        }
        onePerGet = rc == 0 && camera_.hid->ReportsServed() - served == 1 ? onePerGet + 1 : 0;
    }
    EXPECT_EQ(onePerGet, 3);
}

TEST_F(HidTransportFaultTest, ACountByteAboveTheReportIsBounded) {
    Faults().overCount = true;
    // Exactly the bytes asked for, on the heap: a copy past them is caught by the sanitizer.
    auto one = std::make_unique<uint8_t[]>(1);
    one[0] = 0;
    EXPECT_EQ(GetDepthRange(one.get()), 0);
    EXPECT_EQ(one[0], 5);
    // A get of the whole block: at most the 61 payload bytes of a report are copied.
    std::vector<uint8_t> block(64, 0xCC);
    block[0] = 0x12;  // the colour lens
    ASSERT_EQ(io_.SetCmd(21, block.data(), 1, 1, kCmdSet), 0);
    EXPECT_EQ(io_.SetCmd(21, block.data(), 64, 64, kCmdGet), 0);
    EXPECT_EQ(block[0], 2);
    // The report ends before them: the caller's last bytes are left as they were.
    EXPECT_EQ(block[61], 0xCC);
    EXPECT_EQ(block[63], 0xCC);
}

TEST_F(HidTransportFaultTest, WritesThatFailGiveNegativeResults) {
    Faults().refuseReports = true;
    uint8_t value = 1;
    EXPECT_LT(io_.SetCmd(9, &value, 1, 1, kCmdSet), 0);
    EXPECT_LT(GetDepthRange(&value), 0);
    io_.CloseDevice();
    EXPECT_EQ(io_.SetCmd(9, &value, 1, 1, kCmdSet), -1);
    uint8_t report[64] = {};
    EXPECT_EQ(io_.Read(report), -1);
    EXPECT_EQ(io_.StartStream(), -1);
    EXPECT_EQ(io_.ReadData(report, sizeof report, nullptr), -1);
    EXPECT_EQ(io_.SetConnectStatus(0), 0);
}

TEST_F(HidTransportFaultTest, ReportLayout) {
    // A set with three bytes: AA, the command id, 03, the bytes, zeros after.
    uint8_t three[3] = {0x41, 2, 0};
    camera_.model.TakeTransfers();
    ASSERT_EQ(io_.SetCmd(20, three, 3, 3, kCmdSet), 0);
    // A payload longer than a report is cut to 61 bytes; the count byte keeps the caller's length.
    std::vector<uint8_t> long_(70, 0x11);
    ASSERT_EQ(io_.SetCmd(22, long_.data(), 70, 70, kCmdSet), 0);
    const auto seen = camera_.model.TakeTransfers();
    ASSERT_EQ(seen.size(), 2u);
    std::array<uint8_t, 64> expected{0xAA, 20, 3, 0x41, 2, 0};
    EXPECT_EQ(seen[0].block, expected);
    expected.fill(0x11);
    expected[0] = 0xAA;
    expected[1] = 22;
    expected[2] = 70;
    EXPECT_EQ(seen[1].block, expected);
}

TEST(HidOpenTest, TheSerialChoosesAmongCamerasOfOneModel) {
    TempBus bus;
    vcam::VirtualUsbCamera a(bus.path(), VEXA_K, "KA", 30.0);
    vcam::VirtualUsbCamera b(bus.path(), VEXA_K, "KB", 30.0);
    ASSERT_EQ(a.attachResult, 0);
    ASSERT_EQ(b.attachResult, 0);
    HidOpenArgument open;
    open.vid = a.hid->Describe().vid;
    open.pid = a.hid->Describe().pid;
    open.serial = "KB";
    HIDIO io(bus.path());
    ASSERT_EQ(io.OpenDevice(open), 0);
    EXPECT_EQ(io.DevicePath(), b.hid->DevicePath());
    io.CloseDevice();
    open.serial = "KC";
    EXPECT_EQ(io.OpenDevice(open), -1);
    open.serial.clear();  // by ids alone: the first
    ASSERT_EQ(io.OpenDevice(open), 0);
    EXPECT_EQ(io.DevicePath(), a.hid->DevicePath());
    io.CloseDevice();
    open.pid = 0x0104;
    EXPECT_EQ(io.OpenDevice(open), -1);
    EXPECT_EQ(io.OpenDevice(VideoOpenRecord{}), -1);
}

TEST(HostHidTest, EnumeratesAndQueuesInputReportsInOrder) {
    TempBus bus;
    vcam::VirtualUsbCamera camera(bus.path(), VEXA_K, "Q1", 30.0);
    vcam::CameraModel control(DEVICE_HID_CONTROL, "C1");
    vcam::UsbHidOptions options;
    options.busFolder = bus.path();
    vcam::UsbHidDevice controlHid(control, options);
    ASSERT_EQ(camera.attachResult, 0);
    ASSERT_EQ(controlHid.Attach(), 0);

    const auto found = host::Hid::Enumerate(bus.path());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, "usb#vid_3a9c&pid_0103&mi_02#Q1#hid");
    EXPECT_EQ(found[1].path, "usb#vid_3a9c&pid_0104&mi_02#C1#hid");
    for (const auto& i : found) {
        EXPECT_EQ(i.vid, 0x3A9C);
        EXPECT_EQ(i.usagePage, vcam::UsbHidDevice::kUsagePage);
        EXPECT_EQ(i.inputReportLength, 64);
    }
    EXPECT_EQ(found[1].pid, 0x0104);
    // Video interfaces are not HID interfaces.
    host::Hid hid(bus.path());
    EXPECT_EQ(hid.Open(camera.device.DevicePath()), host::kBusRefused);

    ASSERT_EQ(hid.Open(camera.hid->DevicePath()), host::kBusOk);
    camera.model.Update([](vcam::CameraState& s) { s.depthRange = 1; });
    host::Hid::Report get{0xAA, 0x89, 1};
    ASSERT_EQ(hid.Write(get, std::chrono::milliseconds(500)), host::kBusOk);
    camera.model.Update([](vcam::CameraState& s) { s.depthRange = 2; });
    ASSERT_EQ(hid.Write(get, std::chrono::milliseconds(500)), host::kBusOk);
    host::Hid::Report r{};
    ASSERT_EQ(hid.Read(&r, std::chrono::milliseconds(500)), host::kBusOk);
    EXPECT_EQ(r[3], 1);
    ASSERT_EQ(hid.Read(&r, std::chrono::milliseconds(500)), host::kBusOk);
    EXPECT_EQ(r[3], 2);
    EXPECT_EQ(hid.Read(&r, std::chrono::milliseconds(30)), host::kBusTimeout);

    // The device goes: reads end at once.
    camera.hid->Detach();
    const auto start = Clock::now();
    while (hid.IsConnected() && Clock::now() - start < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(hid.Read(&r, std::chrono::milliseconds(500)), host::kBusClosed);
}

// The camera runs in a process of its own that a busy machine holds up right after it took a get:
// the re-send after the first cycle of reads is not taken within the write's time-out, yet the
// answer to the first report comes once the camera runs again, and the get takes it.
TEST(HidBusyCameraTest, AReSendTakenLateLeavesTheGetWaitingForItsAnswer) {
    TempBus bus;
    VcamProcess camera(MORVEX_VCAM_PROGRAM, bus.path(), "VEXA_K", "BUSY1", "30", {"--hid-delay", "300"});
    ASSERT_TRUE(camera.running());
    std::vector<host::Hid::Interface> found;
    ASSERT_TRUE(eventually([&] { return !(found = host::Hid::Enumerate(bus.path())).empty(); }, 5000));
    HIDIO io(bus.path());
    ASSERT_EQ(io.OpenDevice(HidOpenArgument(found[0].vid, found[0].pid)), 0);
    uint8_t value = 0xEE;
    const auto start = Clock::now();
    // Held up after it took the get and before its answer is due; running again once the
    // re-send's write has given up.
    std::thread machine([&] {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100));
        camera.freeze();
        std::this_thread::sleep_until(start + std::chrono::milliseconds(600));
        camera.thaw();
    });
    const int rc = io.SetCmd(9, &value, 1, 1, kCmdGet);
    machine.join();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(value, 0xEE);
}
