/*
 * Runs the virtual USB camera against a temporary bus. Attaching publishes a socket named after
 * the device path, and a second camera with the same path gets -EEXIST. Destroying the camera
 * removes its socket, and a socket left behind by a dead camera is replaced. A fault setting
 * unplugs the camera after a set number of frames, and a serial with a space is refused with
 * -EINVAL.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/BusSocket.h"
#include "host/UsbBus.h"
#include "host/VideoCapture.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

namespace {
// Uses lstat, not stat, so the socket file itself is tested, and a link counts even if its target
// is gone.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
}  // namespace

TEST(UsbCameraDeviceTest, AttachesUnderItsDevicePathAndDetaches) {
    TempBus bus;
    std::string socket;
    {
        vcam::VirtualUsbCamera camera(bus.path(), VEXA_K, "K-1");
        ASSERT_EQ(camera.attachResult, 0);
        EXPECT_EQ(camera.device.DevicePath(), "usb#vid_3a9c&pid_0103&mi_00#K-1#video");
        socket = bus.path() + "/" + camera.device.DevicePath();
        EXPECT_TRUE(exists(socket));
        // A VEXA_K also has its HID interface, under the same serial number.
        EXPECT_EQ(host::listBus(bus.path()),
                  (std::vector<std::string>{camera.device.DevicePath(), camera.hid->DevicePath()}));

        // A second camera of the same path stays off the bus.
        vcam::VirtualUsbCamera twin(bus.path(), VEXA_K, "K-1");
        EXPECT_EQ(twin.attachResult, -EEXIST);
        EXPECT_FALSE(twin.device.IsAttached());
    }
    // The camera has left the inner block, so its destructor has detached it and its socket file
    // is gone.
    EXPECT_FALSE(exists(socket));
}

TEST(UsbCameraDeviceTest, ReplacesTheSocketOfACameraThatDiedAttached) {
    TempBus bus;
    ASSERT_EQ(host::ensureBusFolder(bus.path()), 0);
    const std::string path = host::makeUsbDevicePath(0x3A9C, 0x0101, "N-1", host::UsbInterface::Video);
    ::close(host::listenBusSocket(bus.path(), path));  // bound, nobody listening any more
    vcam::VirtualUsbCamera camera(bus.path(), VEXA_N, "N-1");
    EXPECT_EQ(camera.attachResult, 0);
    host::VideoCapture capture(bus.path());
    EXPECT_EQ(capture.Open(path), host::kBusOk);
}

TEST(UsbCameraDeviceTest, UnplugsItselfAfterTheGivenFrames) {
    TempBus bus;
    vcam::VirtualUsbCamera camera(bus.path(), VEXA_N, "N-2", 200.0);
    ASSERT_EQ(camera.attachResult, 0);
    camera.device.Faults().unplugAfterFrames = 4;
    host::VideoCapture capture(bus.path());
    ASSERT_EQ(capture.Open(camera.device.DevicePath()), host::kBusOk);
    ASSERT_EQ(capture.Start(), host::kBusOk);
    ASSERT_TRUE(eventually([&] { return !camera.device.IsAttached(); }));
    // Exactly four samples went out before the unplug.
    EXPECT_EQ(camera.device.SamplesSent(), 4u);
    EXPECT_TRUE(host::listBus(bus.path()).empty());
    ASSERT_TRUE(eventually([&] { return !capture.IsConnected(); }));
}

TEST(UsbCameraDeviceTest, AnInvalidSerialCannotAttach) {
    TempBus bus;
    vcam::VirtualUsbCamera camera(bus.path(), VEXA_N, "bad serial");
    EXPECT_EQ(camera.attachResult, -EINVAL);
    EXPECT_TRUE(host::listBus(bus.path()).empty());
}
