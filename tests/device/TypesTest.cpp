/*
 * Tests DeviceInfo and SessionInfo: the default USB session that each device type's constructor
 * fills in, the types that get no session, copies that own their own mode lists, and
 * self-assignment. It also checks the packed public copy that toPublic makes of a fresh USB
 * camera, and that setUri and setDevicePath cut text that is too long and keep it terminated.
 * Network types and the unknown type 99 start with no session and add theirs with push_back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/types.h"

TEST(DeviceInfo, UsbDefaultsPerType) {
    struct Case {
        int32_t type;
        uint16_t vid, pid;
        int32_t flags;
        std::vector<int32_t> modes;
        int16_t orientation;
    } cases[] = {
        {DEVICE_HID_CONTROL, kMakerVendorId, 0x0104, 0, {}, 0},
        {VEXA_K, kMakerVendorId, 0x0103, 1, {100, 101, 102}, 0},
        {VEXA_L, 0x0C45, 0x1505, 7, {10}, 0},
        {VEXA_M, kMakerVendorId, 0x0100, 0, {200, 201, 2, 5, 6}, -1},
        {VEXA_N, kMakerVendorId, 0x0101, 25, {0, 1, 2, 5, 6, 7, 10, 11, 12}, -1},
    };
    // Each listed type gets exactly one USB session holding its own vendor and product ids,
    // feature flags, mode list and orientation, with no transport and an empty device path; the
    // device starts in the present state.
    for (const auto& c : cases) {
        DeviceInfo d(c.type);
        ASSERT_EQ(d.sessionCount(), 1) << c.type;
        const SessionInfo& s = d.sessions[0];
        EXPECT_EQ(s.linkType, kLinkUsb);
        EXPECT_EQ(s.usb.vid, c.vid);
        EXPECT_EQ(s.usb.pid, c.pid);
        EXPECT_EQ(s.usb.transportKind, kTransportNone);
        EXPECT_STREQ(s.usb.devicePath, "");
        EXPECT_EQ(s.featureFlags, c.flags);
        EXPECT_EQ(s.supportModes, c.modes);
        EXPECT_EQ(s.orientation, c.orientation);
        EXPECT_EQ(s.deviceType, c.type);
        EXPECT_EQ(d.state, MX_DEVICE_STATE_PRESENT);
    }
}

TEST(DeviceInfo, NetworkAndUnknownTypesHaveNoSession) {
    // The two network types and an unknown type get no session and no device pointer. The MIPI
    // type gets one MIPI session with a shorter mode list.
    for (int32_t type : {static_cast<int32_t>(VEXA_P), static_cast<int32_t>(VEXA_Plite), 99}) {
        DeviceInfo d(type);
        EXPECT_EQ(d.sessionCount(), 0);
        EXPECT_EQ(d.state, MX_DEVICE_STATE_PRESENT);
        EXPECT_EQ(d.pDevice, nullptr);
    }
    DeviceInfo mipi(VEXA_MIPI);
    ASSERT_EQ(mipi.sessionCount(), 1);
    EXPECT_EQ(mipi.sessions[0].linkType, kLinkMipi);
    EXPECT_EQ(mipi.sessions[0].supportModes, (std::vector<int32_t>{200, 201, 2}));
}

TEST(DeviceInfo, CopiesOwnTheirModeLists) {
    DeviceInfo src(VEXA_P);
    for (int n = 0; n < 2; ++n) {
        SessionInfo s;
        s.linkType = kLinkNetwork;
        s.network.cmdPort = static_cast<uint16_t>(9008 + 10 * n);
        s.network.dataPort = static_cast<uint16_t>(9009 + 10 * n);
        s.supportModes = {0, 1, 2, 10, 11, 12, 13};
        src.sessions.push_back(s);
    }
    DeviceInfo copy(src);
    ASSERT_EQ(copy.sessionCount(), 2);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(copy.sessions[n].supportModes, src.sessions[n].supportModes);
        // Different data pointers prove that each copied session owns its own vector, so writing
        // 77 into the copy leaves the source's 0 unchanged.
        EXPECT_NE(copy.sessions[n].supportModes.data(), src.sessions[n].supportModes.data());
        EXPECT_EQ(copy.sessions[n].network.cmdPort, src.sessions[n].network.cmdPort);
    }
    copy.sessions[0].supportModes[0] = 77;
    EXPECT_EQ(src.sessions[0].supportModes[0], 0);

    SessionInfo& self = copy.sessions[1];
    // Assigning a session to itself has to keep its seven modes.
    self = self;
    EXPECT_EQ(self.supportModes.size(), 7u);
}

TEST(DeviceInfo, PublicCopyOfAFreshUsbCamera) {
    DeviceInfo d(VEXA_N);
    const std::string path = "/tmp/morvex-usb/usb#vid_3a9c&pid_0101#SN0001";
    d.setUri(path);
    d.sessions[0].setDevicePath(path);
    const MxDeviceInfo pub = d.toPublic();
    EXPECT_EQ(int{pub.sessionCount}, 1);  // packed fields are read by value
    EXPECT_EQ(int{pub.deviceType}, VEXA_N);
    EXPECT_STREQ(pub.uri, path.c_str());
    // The two 16-byte text fields are all zero in the public copy of a freshly constructed camera.
    const char zeros[16] = {};
    EXPECT_EQ(std::memcmp(pub.text1, zeros, 16), 0);
    EXPECT_EQ(std::memcmp(pub.text3, zeros, 16), 0);
    EXPECT_EQ(int{pub.value16}, 0);
    EXPECT_EQ(int{pub.state}, MX_DEVICE_STATE_PRESENT);
}

TEST(DeviceInfo, OverlongTextIsCutAndTerminated) {
    DeviceInfo d(VEXA_N);
    d.setUri(std::string(400, 'u'));
    // A 400-character uri is cut to one less than the capacity, leaving room for the terminator;
    // the device path follows the same rule with its own capacity.
    EXPECT_EQ(std::strlen(d.uri), kUriCapacity - 1);
    d.sessions[0].setDevicePath(std::string(300, 'p'));
    EXPECT_EQ(std::strlen(d.sessions[0].usb.devicePath), kDevicePathCapacity - 1);
}
