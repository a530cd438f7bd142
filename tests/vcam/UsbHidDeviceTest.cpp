// The virtual camera's HID side: the HID-only control device (as morvex-vcam attaches it, with a
// scripted upgrade), its arrival as the HID control interface, and the camera side of reports
// that a camera does not take.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "device/types.h"
#include "host/Hid.h"
#include "morvex_api.h"
#include "platforms/DeviceDetect.h"
#include "platforms/HIDIO.h"
#include "protocol/HidProtocol.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

// posix_spawn takes the environment explicitly; passing environ gives the child this process's
// environment.
extern char** environ;

namespace {

// Only the link type, device type and USB vendor and product ids are set, so HidProtocol has to
// find the control device by those ids alone, with no path or serial.
SessionInfo controlSession() {
    SessionInfo s;
    s.linkType = kLinkUsb;
    s.deviceType = DEVICE_HID_CONTROL;
    s.usb.vid = kMakerVendorId;
    s.usb.pid = 0x0104;
    return s;
}

// Keeps every DeviceDetect notification in arrival order; the mutex lets the test copy the list
// while notifications are added.
class Recorder : public DeviceDetect::Notifier {
public:
    bool OnDeviceChange(const DeviceChangeEvent& e) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
        return true;
    }
    std::vector<DeviceChangeEvent> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::vector<DeviceChangeEvent> events_;
};

// Fills the leading bytes of a zeroed report from the list; the list must not be longer than a
// report, and every byte past it stays zero.
vcam::HidReport report(std::initializer_list<int> bytes) {
    vcam::HidReport r{};
    std::size_t i = 0;
    for (int b : bytes)
        r[i++] = uint8_t(b);
    return r;
}

}  // namespace

TEST(UsbHidDeviceTest, TheControlDeviceArrivesAsTheHidControlInterfaceAndFollowsItsScript) {
    TempBus bus;
    Recorder recorder;
    DeviceDetect detect(bus.path());
    ASSERT_TRUE(detect.Initialize(&recorder));

    pid_t pid = -1;
    const std::string busPath = bus.path();
    // The upgrade script is a list of state:value pairs, which the loop below expects back in that
    // order; for example, 3:40 is read as state 3 with value1 40.
    const char* argv[] = {
        MORVEX_VCAM_PROGRAM, "--model",          "HID_CONTROL",    "--serial", "UP1", "--bus",
        busPath.c_str(),     "--upgrade-states", "3:40,3:100,4:1", nullptr};
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ASSERT_TRUE(eventually([&] { return !recorder.Events().empty(); }));
    const auto arrival = recorder.Events()[0];
    EXPECT_EQ(arrival.removed, 0);
    EXPECT_EQ(arrival.kind, kChangeHidControl);
    EXPECT_EQ(arrival.pid, 0x0104);
    EXPECT_EQ(arrival.devicePath, "usb#vid_3a9c&pid_0104&mi_02#UP1#hid");

    // The upgrade's own HID protocol, opened by ids alone.
    SessionInfo session = controlSession();
    HidProtocol protocol(&session, std::make_unique<HIDIO>(bus.path()));
    ASSERT_EQ(protocol.OpenDevice(), 0);
    uint8_t supported = 0;
    ASSERT_EQ(protocol.GetUpgradeIsSupported(&supported), 0);
    EXPECT_EQ(supported, 1);
    EXPECT_EQ(protocol.SetUpgradeState({2, 1234, 5678}), 0);
    // After the three scripted states, the last one, {4, 1}, is answered again, so the fourth read
    // repeats it.
    const int expected[][2] = {{3, 40}, {3, 100}, {4, 1}, {4, 1}};
    for (const auto& e : expected) {
        UpgradeStateRecord r{};
        ASSERT_EQ(protocol.GetUpgradeState(&r), 0);
        EXPECT_EQ(r.state, e[0]);
        EXPECT_EQ(r.value1, e[1]);
    }
    EXPECT_EQ(protocol.RebootCamera(), 0);
    protocol.CloseDevice();

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(host::Hid::Enumerate(bus.path()).empty());
    ASSERT_TRUE(eventually([&] { return recorder.Events().size() == 2; }));
    EXPECT_EQ(recorder.Events()[1].removed, 1);
}

TEST(UsbHidDeviceTest, AVexaKShowsBothInterfacesUnderOneSerial) {
    TempBus bus;
    vcam::VirtualUsbCamera camera(bus.path(), VEXA_K, "ONE1", 30.0);
    ASSERT_EQ(camera.attachResult, 0);
    EXPECT_EQ(camera.device.DevicePath(), "usb#vid_3a9c&pid_0103&mi_00#ONE1#video");
    EXPECT_EQ(camera.hid->DevicePath(), "usb#vid_3a9c&pid_0103&mi_02#ONE1#hid");
    // A model without a HID interface has none.
    vcam::VirtualUsbCamera n(bus.path(), VEXA_N, "ONE2", 30.0);
    EXPECT_EQ(n.hid, nullptr);
    // Detaching the video interface takes the HID interface with it.
    camera.device.Detach();
    // Polled rather than checked at once, as the HID interface need not be gone when Detach
    // returns.
    EXPECT_TRUE(eventually([&] { return !camera.hid->IsAttached(); }));
    EXPECT_TRUE(host::Hid::Enumerate(bus.path()).empty());
}

TEST(HidResponderTest, ReportsACameraDoesNotTake) {
    // Every case below runs against this one state in order, so a set changes what the later gets
    // answer.
    vcam::CameraState s = vcam::defaultCameraState(VEXA_K);
    s.depthRange = 3;
    struct Case {
        const char* what;
        vcam::HidReport in;
        bool answered;
    };
    // An answered report starts with the 0xAA marker and repeats the command byte. Its byte 2 is a
    // length capped at 61, so the get asking for 200 gets at most 61, and byte 3 is the first
    // value.
    const Case cases[] = {
        {"no marker", report({0x55, 0x89, 1}), false},
        {"a set has no answer", report({0xAA, 0x09, 1, 4}), false},
        {"a get of a group the camera has not", report({0xAA, 0xBF, 1}), false},
        {"a get of the depth range", report({0xAA, 0x89, 1}), true},
        {"a get of more than a report holds answers what fits", report({0xAA, 0x89, 200}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = vcam::handleHidReport(s, c.in);
        ASSERT_EQ(answer.has_value(), c.answered);
        if (!answer) continue;
        EXPECT_EQ((*answer)[0], 0xAA);
        EXPECT_EQ((*answer)[1], c.in[1]);
        EXPECT_LE((*answer)[2], 61);
        EXPECT_EQ((*answer)[3], 4);  // as the set before them left it
    }
    // The set of case 2 changed the range; values the camera cannot hold leave the state alone.
    EXPECT_EQ(s.depthRange, 4);
    vcam::handleHidReport(s, report({0xAA, 23, 2, 1, 9}));  // Rizaro mode 108: none
    EXPECT_EQ(s.dataMode, 102);
    // A record the camera does not know changes nothing: dataMode stays at the 102 it had.
    vcam::HidReport unknownRecord = report({0xAA, 7, 64, 0x07, 0x80});
    vcam::handleHidReport(s, unknownRecord);
    EXPECT_EQ(s.dataMode, 102);
    // A record the camera does know sets dataMode, here to 2.
    vcam::handleHidReport(
        s, report({0xAA, 7, 64, 0x02, 0x80, 0x02, 0xE0, 0x01, 0x0F, 0x02, 0x01, 0x0F, 0x02, 0x0F}));
    EXPECT_EQ(s.dataMode, 2);
}
