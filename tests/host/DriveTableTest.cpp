// The drive table: removable mounts from the mount table and sysfs, and the mass-storage folders
// of the virtual USB bus.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/DriveTable.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

}  // namespace

TEST(DriveTable, RemovableMountsFromTheMountTable) {
    std::istringstream table(
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/user/CAMERA vfat rw 0 0\n"
        "/dev/sdc1 /media/user/MY\\040STICK vfat rw 0 0\n"
        "/dev/sdb1 /media/user/CAMERA vfat rw 0 0\n"  // mounted twice: listed once
        "tmpfs /dev/shm tmpfs rw 0 0\n"
        "garbage\n");
    const auto roots = host::removableMounts(
        table, [](const std::string& device) { return device == "/dev/sdb1" || device == "/dev/sdc1"; });
    EXPECT_EQ(roots, (std::vector<std::string>{"/media/user/CAMERA", "/media/user/MY STICK"}));
}

// Found by fuzzing: the kernel escapes only spaces, tabs, newlines and backslashes in a mount point
// and writes a carriage return, a vertical tab or a form feed as it is; such a folder was cut there
// and its drive taken for another folder.
TEST(DriveTable, MountPointsKeepTheBytesTheKernelWritesAsTheyAre) {
    std::istringstream table(
        "/dev/sdb1 /media/user/MY\rSTICK vfat rw 0 0\n"
        "/dev/sdc1 /media/a\fb\vc\\011d vfat rw 0 0\n"
        "/dev/sdd1\t/media/tabbed\tvfat rw 0 0\n");
    const auto roots = host::removableMounts(table, [](const std::string&) { return true; });
    EXPECT_EQ(roots,
              (std::vector<std::string>{"/media/user/MY\rSTICK", "/media/a\fb\vc\td", "/media/tabbed"}));
}

// Removable is a property of the disk: a partition asks the disk it lives on.
TEST(DriveTable, RemovableBlockDevicesBySysfs) {
    TempDir sys;
    const std::string devices = sys.path() + "/devices";
    writeText(devices + "/sda/removable", "0\n");
    writeText(devices + "/sda/sda1/partition", "1\n");
    writeText(devices + "/sdb/removable", "1\n");
    writeText(devices + "/sdb/sdb1/partition", "1\n");
    writeText(devices + "/sdb/sdb1/removable", "");  // partitions have none on some kernels
    fs::create_directories(sys.path() + "/class/block");
    for (const char* d : {"sda", "sdb"})
        fs::create_directory_symlink(devices + "/" + d, sys.path() + "/class/block/" + d);
    for (const char* p : {"sda1", "sdb1"})
        fs::create_directory_symlink(devices + "/" + std::string(p, 3) + "/" + p,
                                     sys.path() + "/class/block/" + p);

    struct Case {
        const char* device;
        bool removable;
    };
    const Case cases[] = {{"/dev/sda", false}, {"/dev/sda1", false}, {"/dev/sdb", true},
                          {"/dev/sdb1", true}, {"/dev/sdz9", false}, {"/dev/..", false}};
    for (const Case& c : cases)
        EXPECT_EQ(host::isRemovableBlockDevice(c.device, sys.path()), c.removable) << c.device;
}

// A camera presents its drive as a folder named like its interfaces; sockets, hidden names and
// plain files are no drives.
TEST(DriveTable, BusDrivesAreTheMassStorageFolders) {
    TempDir bus;
    const std::string drive = host::makeUsbDrivePath(0x3A9C, 0x0104, "UPG0001");
    EXPECT_EQ(drive, "usb#vid_3a9c&pid_0104&mi_01#UPG0001#msc");
    EXPECT_TRUE(host::makeUsbDrivePath(0x3A9C, 0x0104, "bad/serial").empty());
    fs::create_directory(bus.path() + "/" + drive);
    fs::create_directory(bus.path() + "/.usb#vid_3a9c&pid_0104&mi_01#HIDDEN#msc");
    fs::create_directory(bus.path() + "/usb#vid_3a9c&pid_0101&mi_00#CAM#video");
    writeText(bus.path() + "/usb#vid_3a9c&pid_0104&mi_01#FILE#msc", "not a folder");

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socketName = bus.path() + "/usb#vid_3a9c&pid_0104&mi_01#SOCK#msc";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketName.c_str());
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);

    EXPECT_EQ(host::busDrives(bus.path()), (std::vector<std::string>{bus.path() + "/" + drive}));
    const auto all = host::listRemovableDrives(bus.path());
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), bus.path() + "/" + drive);
    EXPECT_TRUE(host::busDrives(bus.path() + "/missing").empty());
    ::close(fd);
}
