// Identity items and the USB upgrade button's choices, against recorded SDK calls.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DeviceIdentity.h"
#include "support/TempDir.h"

namespace {

// Calls that record what they were given; each getter fills the buffer with its own fill.
struct RecordedCalls {
    // log holds each call as text. fill[i] is what getter i copies into the buffer, and an empty
    // fill makes that getter fail.
    QStringList log;
    std::string fill[kIdentityItems];
    IdentityCalls calls() {
        IdentityCalls c;
        for (int i = 0; i < kIdentityItems; ++i) {
            // Logs the item, the device and the buffer size. It copies at most *size bytes of the
            // fill, adds no terminator, and returns -1 when the fill is empty.
            c.get[i] = [this, i](int32_t device, void* buffer, int32_t* size) {
                log << QString("get%1(%2,%3)").arg(i).arg(device).arg(*size);
                std::memcpy(buffer, fill[i].data(),
                            std::min<std::size_t>(fill[i].size(), static_cast<std::size_t>(*size)));
                return fill[i].empty() ? -1 : 0;
            };
            // Logs the bytes written as text of the given size, then reports success.
            c.set[i] = [this, i](int32_t device, const void* buffer, int32_t size) {
                log << QString("set%1(%2,%3)")
                           .arg(i)
                           .arg(device)
                           .arg(QString::fromLatin1(static_cast<const char*>(buffer), size));
                return 0;
            };
        }
        return c;
    }
};

TEST(DeviceIdentity, ReadsStopAtTheFirstZeroAndNeverRunPastTheBuffer) {
    RecordedCalls r;
    r.fill[kIdentitySN] = std::string(63, 'S');  // a full buffer without a terminator
    r.fill[kIdentityMAC] = std::string("00:11:22\0junk", 13);
    r.fill[kIdentitySoftVer] = "V1.2.3";
    r.fill[kIdentityUpgradeFlag] = "";  // a failed read
    IdentityCalls calls = r.calls();
    // A buffer full of 63 characters comes back whole, so the read is bounded by the buffer size
    // and needs no terminator.
    EXPECT_EQ(readIdentityItem(calls, kIdentitySN), QString(63, 'S'));
    EXPECT_EQ(readIdentityItem(calls, kIdentityMAC), "00:11:22");
    EXPECT_EQ(readIdentityItem(calls, kIdentitySoftVer), "V1.2.3");
    EXPECT_EQ(readIdentityItem(calls, kIdentityUpgradeFlag), "");
    EXPECT_EQ(readIdentityItem(calls, -1), "");
    EXPECT_EQ(readIdentityItem(calls, 4), "");
    // Indexes -1 and 4 make no SDK call. Each real read goes to device 0 with a 63-byte buffer, in
    // the order SN, MAC, SoftVer, UpgradeFlag, which are items 1, 2, 3 and 0.
    EXPECT_EQ(r.log, QStringList({"get1(0,63)", "get2(0,63)", "get3(0,63)", "get0(0,63)"}));
}

TEST(DeviceIdentity, WritesGoToTheirItemAndTheUpgradeFlagRunsInsideTheTftpServer) {
    struct Case {
        int index;
        QStringList log;
    } cases[] = {
        {kIdentitySN, {"set1(0,ab)"}},
        {kIdentityMAC, {"set2(0,ab)"}},
        {kIdentitySoftVer, {"set3(0,ab)"}},
        {kIdentityUpgradeFlag, {"tftp up", "set0(0,ab)", "tftp down"}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        RecordedCalls r;
        // The wrapper receives the write as a function. Only the upgrade flag write runs through
        // it; the other items are written directly, and index -1 writes nothing and never calls
        // the wrapper.
        writeIdentityItem(r.calls(), c.index, "ab", [&](const std::function<void()>& write) {
            r.log << "tftp up";
            write();
            r.log << "tftp down";
        });
        EXPECT_EQ(r.log, c.log) << c.index;
    }
}

// Only the exact lowercase "nand" maps to nand. Every other report, including an empty one, upper
// case or a trailing space, maps to nor.
TEST(DeviceIdentity, OnlyExactlyNandIsNand) {
    struct Case {
        const char* reported;
        const char* type;
    } cases[] = {{"nand", "nand"}, {"NAND", "nor"},  {"", "nor"},
                 {"nor", "nor"},   {"nand ", "nor"}, {"emmc", "nor"}};
    for (const Case& c : cases)
        EXPECT_EQ(upgradeFlashType(c.reported), c.type) << c.reported;
}

TEST(DeviceIdentity, TheFirstFileByNameThatHoldsTheFlashTypeIsTaken) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    for (const char* name :
         {"b_nor.bin", "a_nor.bin", "loader_nand.bin", "fw_nand.img", "notes.txt", "c_nor.img.bak"})
        std::ofstream(dir.path() + "/" + name) << "x";
    // A directory whose name matches *.img is created so that only regular files can be taken.
    std::filesystem::create_directory(dir.path() + "/d_nor.img");
    // Names come back sorted and matched against the pattern; c_nor.img.bak and notes.txt match
    // neither pattern.
    EXPECT_EQ(makeFileList(folder, {"*.bin"}), QStringList({"a_nor.bin", "b_nor.bin", "loader_nand.bin"}));
    // Takes the first name in sorted order that contains the flash type, compared
    // case-sensitively, so NOR finds nothing. The result joins the folder and the name with "//".
    // For *.img with nor nothing qualifies, since fw_nand.img lacks "nor" and d_nor.img is a
    // directory.
    EXPECT_EQ(findUpgradeFile(folder, "*.bin", "nor"), folder + "//a_nor.bin");
    EXPECT_EQ(findUpgradeFile(folder, "*.img", "nor"), "");
    EXPECT_EQ(findUpgradeFile(folder, "*.img", "nand"), folder + "//fw_nand.img");
    EXPECT_EQ(findUpgradeFile(folder, "*.bin", "NOR"), "");
}

}  // namespace
