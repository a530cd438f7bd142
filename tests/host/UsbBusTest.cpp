/*
 * Checks the bus naming and socket helpers: makeUsbDevicePath builds names of the form
 * usb#vid_xxxx&pid_xxxx&mi_NN#serial#interface, usbInterfaceOf reads the interface back,
 * usbBusFolder picks the folder from the environment, and listBus, listenBusSocket and
 * connectBusSocket work on the sockets in it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "host/BusSocket.h"
#include "host/UsbBus.h"
#include "support/TempBus.h"

using host::UsbInterface;

// Ids are written as four lower-case hex digits; Video takes mi_00 and video, Hid takes mi_02 and
// hid.
TEST(UsbBusTest, DevicePathsNameIdsSerialAndInterface) {
    EXPECT_EQ(host::makeUsbDevicePath(0x3A9C, 0x0101, "SN-1.a_b", UsbInterface::Video),
              "usb#vid_3a9c&pid_0101&mi_00#SN-1.a_b#video");
    EXPECT_EQ(host::makeUsbDevicePath(0x3A9C, 0x0104, "X", UsbInterface::Hid),
              "usb#vid_3a9c&pid_0104&mi_02#X#hid");
    // An empty serial, one with a slash, a space or '#', or one of 33 characters yields an empty
    // name; 32 characters still pass, as the long-folder test shows.
    for (const std::string& bad :
         std::vector<std::string>{"", "a/b", "with space", "dot#hash", std::string(33, 'a')}) {
        EXPECT_EQ(host::makeUsbDevicePath(0x3A9C, 0x0101, bad, UsbInterface::Video), "") << bad;
    }
}

TEST(UsbBusTest, InterfaceOfBusAndSystemPaths) {
    const struct {
        const char* path;
        UsbInterface iface;
    } cases[] = {
        {"usb#vid_3a9c&pid_0101&mi_00#SN1#video", UsbInterface::Video},
        {"usb#vid_3a9c&pid_0104&mi_02#SN1#HID", UsbInterface::Hid},
        {R"(\\?\usb#vid_3a9c&pid_0101&mi_00#6&2c0f&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)",
         UsbInterface::Video},
        {R"(\\?\hid#vid_3a9c&pid_0104#7&1a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         UsbInterface::Hid},
        {"usb#vid_3a9c&pid_0101#SN1", UsbInterface::Unknown},
        {"", UsbInterface::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::usbInterfaceOf(c.path), c.iface) << c.path;
}

// TempBus points MORVEX_USB_BUS at its folder; without that variable the folder is XDG_RUNTIME_DIR
// plus /morvex-usb, and without both it is /tmp/morvex-usb- plus the user id, while
// resolveBusFolder returns a given folder unchanged.
TEST(UsbBusTest, FolderFollowsTheEnvironment) {
    TempBus bus;
    EXPECT_EQ(host::usbBusFolder(), bus.path());
    EXPECT_EQ(host::resolveBusFolder("/x/y"), "/x/y");
    ::unsetenv("MORVEX_USB_BUS");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(host::usbBusFolder(), "/run/user/4242/morvex-usb");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(host::usbBusFolder(), "/tmp/morvex-usb-" + std::to_string(::getuid()));
}

// Only sockets are listed, sorted by name (a#video comes before b#video though made second); names
// starting with a dot, plain files and folders are skipped, and a missing folder gives an empty
// list.
TEST(UsbBusTest, ListsOnlyAttachedSockets) {
    TempBus bus;
    ASSERT_EQ(host::ensureBusFolder(bus.path()), 0);
    host::UniqueFd a(host::listenBusSocket(bus.path(), "b#video"));
    host::UniqueFd b(host::listenBusSocket(bus.path(), "a#video"));
    host::UniqueFd hidden(host::listenBusSocket(bus.path(), ".attach-1"));
    ASSERT_TRUE(a.valid() && b.valid() && hidden.valid());
    std::ofstream(bus.path() + "/file#video") << "not a socket";
    ::mkdir((bus.path() + "/dir#video").c_str(), 0700);

    EXPECT_EQ(host::listBus(bus.path()), (std::vector<std::string>{"a#video", "b#video"}));
    EXPECT_TRUE(host::listBus(bus.path() + "/missing").empty());
}

// Four 30-character folders plus the name of a 32-character serial pass the 108-byte sun_path
// limit, yet listening, connecting and listing still succeed.
TEST(UsbBusTest, SocketsWorkInFoldersLongerThanAnAddress) {
    TempBus bus;
    std::string folder = bus.path();
    for (int i = 0; i < 4; ++i)
        folder += "/" + std::string(30, char('a' + i));
    ASSERT_EQ(host::ensureBusFolder(folder), 0);
    const std::string name =
        host::makeUsbDevicePath(0x3A9C, 0x0101, std::string(32, 'S'), UsbInterface::Video);
    ASSERT_GT(folder.size() + name.size(), 108u);

    host::UniqueFd listener(host::listenBusSocket(folder, name));
    ASSERT_TRUE(listener.valid()) << listener.get();
    host::UniqueFd client(host::connectBusSocket(folder, name));
    EXPECT_TRUE(client.valid()) << client.get();
    EXPECT_EQ(host::listBus(folder), std::vector<std::string>{name});
}

// connectBusSocket reports failure as a negative errno, here -ENOENT for a name with no socket
// behind it.
TEST(UsbBusTest, ConnectToAMissingDeviceFails) {
    TempBus bus;
    ASSERT_EQ(host::ensureBusFolder(bus.path()), 0);
    EXPECT_EQ(host::connectBusSocket(bus.path(), "nobody#video"), -ENOENT);
}
