/*
 * Checks that enumerating a bus folder turns each listening device socket into a record whose type
 * comes from the vendor/product id table, and that device paths are parsed by their vid_ and pid_
 * keys. Each test makes its own TempBus, and devices appear either through a VirtualUsbCamera or
 * as bare sockets from listenBusSocket named by makeUsbDevicePath. Results are compared as maps
 * from path to type, so listing order does not matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "device/types.h"
#include "host/BusSocket.h"
#include "host/UsbBus.h"
#include "platforms/EnumUSBDevice.h"
#include "platforms/UsbIds.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

TEST(EnumUSBDeviceTest, EveryCameraModelEnumeratesWithItsType) {
    // A fresh bus per model holds exactly one record, so list[0] is this camera.
    for (const int32_t type : {VEXA_K, VEXA_L, VEXA_M, VEXA_N}) {
        TempBus bus;
        vcam::VirtualUsbCamera camera(bus.path(), type, "SN" + std::to_string(type));
        ASSERT_EQ(camera.attachResult, 0);
        const auto list = EnumUSBDevice(bus.path());
        ASSERT_EQ(list.size(), 1u) << type;
        EXPECT_EQ(list[0].deviceType, type);
        EXPECT_EQ(list[0].devicePath, camera.device.DevicePath());
        EXPECT_EQ(list[0].transportKind, kTransportDirectShow);
    }
}

TEST(EnumUSBDeviceTest, UsesTheIdTableAndSkipsWhatIsNotOurs) {
    TempBus bus;
    ASSERT_EQ(host::ensureBusFolder(bus.path()), 0);
    // The pair and the interface decide together: pid 0x0104 is listed as DEVICE_HID_CONTROL on
    // its video interface but not at all on its HID interface, and an id pair missing from the
    // table, or another vendor's, is skipped.
    const struct {
        uint16_t vid;
        uint16_t pid;
        host::UsbInterface iface;
        int expected;  // device type, -1: not listed
    } cases[] = {
        {kMakerVendorId, 0x0105, host::UsbInterface::Video, VEXA_M},
        {kMakerVendorId, 0x0104, host::UsbInterface::Video, DEVICE_HID_CONTROL},
        {kMakerVendorId, 0x0104, host::UsbInterface::Hid, -1},
        {kMakerVendorId, 0x0200, host::UsbInterface::Video, -1},
        {0x046D, 0x0101, host::UsbInterface::Video, -1},
    };
    // Held by pointer, each listener stays open and unmoved while the vector grows, until after
    // EnumUSBDevice has run.
    std::vector<std::unique_ptr<host::UniqueFd>> sockets;
    // Distinct serials keep cases with the same ids apart, e.g. the two 0x0104 cases become S1 and
    // S2.
    int serial = 0;
    std::map<std::string, int> expected;
    for (const auto& c : cases) {
        const std::string name =
            host::makeUsbDevicePath(c.vid, c.pid, "S" + std::to_string(serial++), c.iface);
        sockets.push_back(std::make_unique<host::UniqueFd>(host::listenBusSocket(bus.path(), name)));
        if (c.expected >= 0) expected[name] = c.expected;
    }
    std::map<std::string, int> listed;
    for (const auto& record : EnumUSBDevice(bus.path()))
        listed[record.devicePath] = record.deviceType;
    EXPECT_EQ(listed, expected);
}

// Before ensureBusFolder the folder is missing, and after it the folder is empty; both list
// nothing.
TEST(EnumUSBDeviceTest, AnEmptyOrMissingBusListsNothing) {
    TempBus bus;
    EXPECT_TRUE(EnumUSBDevice(bus.path()).empty());
    ASSERT_EQ(host::ensureBusFolder(bus.path()), 0);
    EXPECT_TRUE(EnumUSBDevice(bus.path()).empty());
}

// Upper-case HID#VID_ paths parse too, while a three-digit pid, a missing pid_ key or a non-hex
// digit such as 3a9g makes the parse fail.
TEST(UsbIdsTest, DevicePathsAreParsedByTheirKeysNotByOffsets) {
    const struct {
        const char* path;
        bool parsed;
        uint16_t vid;
        uint16_t pid;
    } cases[] = {
        // The product id's last digit is character 24: a path cut to 24 characters loses it.
        {R"(\\?\usb#vid_3a9c&pid_0101&mi_00#6&2c0f&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)",
         true, 0x3A9C, 0x0101},
        {R"(\\?\usb#vid_3a9c&pid_0103)", true, 0x3A9C, 0x0103},
        {"usb#vid_3a9c&pid_0105&mi_00#SN#video", true, 0x3A9C, 0x0105},
        {R"(\\?\HID#VID_3A9C&PID_0104&MI_02#7&1a#{4d1e55b2-f16f-11cf-88cb-001111000030})", true, 0x3A9C,
         0x0104},
        {"usb#vid_0c45&pid_1505", true, 0x0C45, 0x1505},
        {R"(\\?\usb#vid_3a9c&pid_010)", false, 0, 0},
        {"usb#vid_3a9c#SN#video", false, 0, 0},
        {"usb#vid_3a9g&pid_0101", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto ids = ParseUsbDevicePath(c.path);
        ASSERT_EQ(ids.has_value(), c.parsed) << c.path;
        if (!ids) continue;
        EXPECT_EQ(ids->vid, c.vid) << c.path;
        EXPECT_EQ(ids->pid, c.pid) << c.path;
    }
}

// The lookup keys on the pair: 0x1505 under vendor 0x0C45 is VEXA_L, while 0x0101 under that
// vendor is absent though it is VEXA_N under kMakerVendorId; 0x0100 and 0x0105 both give VEXA_M.
TEST(UsbIdsTest, TableLookup) {
    EXPECT_EQ(LookupUsbDeviceType(kMakerVendorId, 0x0103), VEXA_K);
    EXPECT_EQ(LookupUsbDeviceType(kMakerVendorId, 0x0104), DEVICE_HID_CONTROL);
    EXPECT_EQ(LookupUsbDeviceType(0x0C45, 0x1505), VEXA_L);
    EXPECT_EQ(LookupUsbDeviceType(kMakerVendorId, 0x0100), VEXA_M);
    EXPECT_EQ(LookupUsbDeviceType(kMakerVendorId, 0x0101), VEXA_N);
    EXPECT_EQ(LookupUsbDeviceType(kMakerVendorId, 0x0105), VEXA_M);
    EXPECT_FALSE(LookupUsbDeviceType(0x0C45, 0x0101).has_value());
}
