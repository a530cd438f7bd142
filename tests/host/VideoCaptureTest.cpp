/*
 * Drives host::VideoCapture against a VirtualUsbCamera on a private bus: enumeration, opening and
 * format choice, sample delivery and copying, the queue of unread samples, command time-outs and
 * unplugging. The fixture builds the bus, then attaches a VEXA_N camera with serial SN42, then
 * binds the capture to the bus, and most tests open the camera by its DevicePath first. Results
 * come as host::kBus codes, and kBusClosed answers both for a lost or missing device and for
 * nothing left to take.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "host/BusSocket.h"
#include "host/UsbBus.h"
#include "host/VideoCapture.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

namespace bus = host::bus;
using namespace std::chrono_literals;

namespace {

class VideoCaptureTest : public ::testing::Test {
protected:
    // Declared first so its path exists for the two members after it; members are built in this
    // order and torn down in reverse.
    TempBus bus_;
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_N, "SN42", 200.0};
    host::VideoCapture capture_{bus_.path()};
};

}  // namespace

TEST_F(VideoCaptureTest, EnumeratesVideoInterfacesOnly) {
    ASSERT_EQ(camera_.attachResult, 0);
    host::UniqueFd hid(host::listenBusSocket(
        bus_.path(), host::makeUsbDevicePath(0x3A9C, 0x0104, "SN42", host::UsbInterface::Hid)));
    // The HID socket with the same serial is left out, and the VEXA_N camera shows up under pid
    // 0x0101.
    EXPECT_EQ(host::VideoCapture::Enumerate(bus_.path()),
              std::vector<std::string>{"usb#vid_3a9c&pid_0101&mi_00#SN42#video"});
    // The default bus is the one MORVEX_USB_BUS names.
    EXPECT_EQ(host::VideoCapture::Enumerate(), host::VideoCapture::Enumerate(bus_.path()));
}

TEST_F(VideoCaptureTest, OpenReadsTheDescription) {
    ASSERT_EQ(capture_.Open(camera_.device.DevicePath()), host::kBusOk);
    const auto& d = capture_.Description();
    EXPECT_EQ(d.vid, 0x3A9C);
    EXPECT_EQ(d.pid, 0x0101);
    EXPECT_EQ(d.serial, "SN42");
    EXPECT_EQ(d.extensionUnits, std::vector<uint8_t>{vcam::UsbCameraDevice::kExtensionUnitId});
    ASSERT_FALSE(d.formats.empty());
    EXPECT_EQ(d.formats[0].fourcc, bus::kFourccMjpg);
    EXPECT_EQ(capture_.SetFormat(d.formats[0]), host::kBusOk);
    // Only the first listed format is checked as accepted; the 320x240 MJPG request gets
    // kBusRefused.
    EXPECT_EQ(capture_.SetFormat({bus::kFourccMjpg, 320, 240, 30}), host::kBusRefused);
}

TEST_F(VideoCaptureTest, DeliversSamplesAndRefusesACopyThatDoesNotFit) {
    ASSERT_EQ(capture_.Open(camera_.device.DevicePath()), host::kBusOk);
    std::atomic<int> samples{0};
    // The callback gets only a length; each sample seen here is over 460800 bytes.
    capture_.SetSampleCallback([&](std::size_t length) {
        EXPECT_GT(length, 460800u);
        samples.fetch_add(1);
    });
    ASSERT_EQ(capture_.Start(), host::kBusOk);
    ASSERT_TRUE(eventually([&] { return samples.load() >= 3; }));
    // Once stopped, the capture keeps its last sample, which the copies below read.
    ASSERT_EQ(capture_.Stop(), host::kBusOk);

    std::vector<uint8_t> big(1 << 20);
    std::size_t size = 0;
    ASSERT_EQ(capture_.CopyCurrentSample(big.data(), big.size(), &size), host::kBusOk);
    EXPECT_EQ(size, capture_.CurrentSampleSize());
    EXPECT_EQ(big[0], 0x21);

    std::vector<uint8_t> small(1000, 0xEE);
    size = 0;
    // A buffer too small is refused and left untouched, every byte still 0xEE, while size reports
    // the needed length so the caller can retry with a big enough buffer.
    EXPECT_EQ(capture_.CopyCurrentSample(small.data(), small.size(), &size), host::kBusRefused);
    EXPECT_GT(size, small.size());
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xEE), long(small.size()));
}

// A reader that falls behind still gets the samples that came in since its last read, oldest
// first, up to kUnreadSamples; a sample too large for the reader's buffer is dropped.
TEST_F(VideoCaptureTest, KeepsSamplesThatArriveBetweenTwoTakes) {
    ASSERT_EQ(capture_.Open(camera_.device.DevicePath()), host::kBusOk);
    std::vector<uint8_t> buffer(1 << 20);
    std::size_t size = 0;
    // Before Start nothing is unread, so the take answers kBusClosed.
    EXPECT_EQ(capture_.TakeSample(buffer.data(), buffer.size(), &size), host::kBusClosed);
    std::atomic<int> samples{0};
    capture_.SetSampleCallback([&](std::size_t) { samples.fetch_add(1); });
    ASSERT_EQ(capture_.Start(), host::kBusOk);
    ASSERT_TRUE(eventually([&] { return samples.load() >= 6; }));
    ASSERT_EQ(capture_.Stop(), host::kBusOk);

    std::vector<uint8_t> small(1000, 0xEE);
    EXPECT_EQ(capture_.TakeSample(small.data(), small.size(), &size), host::kBusRefused);
    EXPECT_GT(size, small.size());
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xEE), long(small.size()));
    // Starts at 1 because the refused take above already removed the oldest unread sample; after
    // kUnreadSamples takes in all the queue is empty and the next take answers kBusClosed.
    for (std::size_t i = 1; i < host::VideoCapture::kUnreadSamples; ++i) {
        size = 0;
        ASSERT_EQ(capture_.TakeSample(buffer.data(), buffer.size(), &size), host::kBusOk) << i;
        EXPECT_GT(size, 460800u);
        EXPECT_EQ(buffer[0], 0x21);
    }
    EXPECT_EQ(capture_.TakeSample(buffer.data(), buffer.size(), &size), host::kBusClosed);
    // Taking leaves the current sample in place.
    EXPECT_EQ(capture_.CopyCurrentSample(buffer.data(), buffer.size(), &size), host::kBusOk);
}

TEST_F(VideoCaptureTest, RequestsEndInBoundedTime) {
    ASSERT_EQ(capture_.Open(camera_.device.DevicePath()), host::kBusOk);
    // A refusal is an answer: it comes within any time-out a busy machine can keep.
    capture_.SetCommandTimeout(5s);
    uint32_t size = 0;
    camera_.device.Faults().refuseCommands = true;
    EXPECT_EQ(capture_.ExtensionUnitProbe(vcam::UsbCameraDevice::kExtensionUnitId, 2, &size),
              host::kBusRefused);

    capture_.SetCommandTimeout(100ms);
    camera_.device.Faults().refuseCommands = false;
    camera_.device.Faults().muteCommands = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(capture_.ExtensionUnitProbe(vcam::UsbCameraDevice::kExtensionUnitId, 2, &size),
              host::kBusTimeout);
    // One second leaves ten times the 100 ms time-out as slack.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    // A late answer is never taken for the next request's.
    camera_.device.Faults().muteCommands = false;
    capture_.SetCommandTimeout(5s);
    // The unmuted probe gets its own answer, size 64, and not the one owed to the probe that timed
    // out.
    EXPECT_EQ(capture_.ExtensionUnitProbe(vcam::UsbCameraDevice::kExtensionUnitId, 2, &size), host::kBusOk);
    EXPECT_EQ(size, 64u);
}

TEST_F(VideoCaptureTest, AnUnpluggedDeviceEndsTheConnection) {
    ASSERT_EQ(capture_.Open(camera_.device.DevicePath()), host::kBusOk);
    camera_.device.Faults().unplugAfterFrames = 2;
    ASSERT_EQ(capture_.Start(), host::kBusOk);
    // After two frames the camera unplugs itself; the capture notices with no call from the test,
    // then Stop answers kBusClosed and the bus no longer lists the camera.
    ASSERT_TRUE(eventually([&] { return !capture_.IsConnected(); }));
    EXPECT_EQ(capture_.Stop(), host::kBusClosed);
    EXPECT_TRUE(host::VideoCapture::Enumerate(bus_.path()).empty());
    capture_.Close();
}

TEST_F(VideoCaptureTest, OpenOfAMissingDeviceFails) {
    EXPECT_EQ(capture_.Open("usb#vid_3a9c&pid_0101&mi_00#NOPE#video"), host::kBusClosed);
    // A name reaching out of the bus folder with .. gets the same kBusClosed as a missing serial,
    // and neither leaves the capture connected.
    EXPECT_EQ(capture_.Open("../escape"), host::kBusClosed);
    EXPECT_FALSE(capture_.IsConnected());
}
