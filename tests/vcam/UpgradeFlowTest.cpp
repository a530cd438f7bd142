// The camera's side of the firmware upgrade: its drive on the bus, its check of the copied image
// and the states it reports, with its fault switches.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/DriveTable.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeFlow.h"
#include "upgrade/UsbDrive.h"

namespace fs = std::filesystem;
using vcam::UpgradeFlow;

namespace {

// Writes an image of 512 head bytes and the body onto the drive; its size and checksum.
std::pair<int32_t, int32_t> putImage(const std::string& root, const std::vector<uint8_t>& body) {
    fs::create_directories(root + "/Android/data");
    // The image is 512 bytes of 0xEE followed by the body. Only the body enters the checksum, but
    // the returned size includes the head.
    std::vector<uint8_t> bytes(512 + body.size(), 0xEE);
    std::copy(body.begin(), body.end(), bytes.begin() + 512);
    std::ofstream(root + UpgradeFlow::kImagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Each byte is summed as signed, so 200 counts as -56. The low 32 bits of the total are
    // returned as an int32_t.
    int64_t sum = 0;
    for (uint8_t b : body)
        sum += int8_t(b);
    return {int32_t(bytes.size()), int32_t(uint32_t(sum))};
}

// Each read may move the flow on, so the vector holds the reports a host would see when polling n
// times.
std::vector<UpgradeFlow::Report> reads(UpgradeFlow& flow, int n) {
    std::vector<UpgradeFlow::Report> out;
    for (int i = 0; i < n; ++i)
        out.push_back(flow.read());
    return out;
}

}  // namespace

TEST(UsbDrive, PresentsAndWithdrawsItsFolder) {
    TempDir bus;
    vcam::UsbDrive drive(bus.path(), "UPG0001");
    EXPECT_TRUE(host::busDrives(bus.path()).empty());
    ASSERT_EQ(drive.Present(), 0);
    EXPECT_EQ(host::busDrives(bus.path()), (std::vector<std::string>{drive.Root()}));
    std::ofstream(drive.Root() + "/file.txt") << "x";
    drive.Withdraw();
    EXPECT_TRUE(host::busDrives(bus.path()).empty());
    // Withdraw removes the drive's folder along with the file written into it, which leaves the
    // bus folder empty.
    EXPECT_TRUE(fs::is_empty(bus.path()));
    // A serial that contains a slash must make Present fail.
    vcam::UsbDrive bad(bus.path(), "no/serial");
    EXPECT_NE(bad.Present(), 0);
}

TEST(UpgradeFlow, StatesByFaultAndImage) {
    using R = UpgradeFlow::Report;
    struct Case {
        const char* what;
        UpgradeFlow::Faults faults;
        int checksumDelta;
        int sizeDelta;
        std::vector<R> expected;
        bool rebooted;
    };
    // For a sound image the reports go through states 1 and 2, then state 3 climbing 30, 60, 90,
    // then 4 and 5, and finally 6, which repeats.
    const std::vector<R> whole = {{1, 0}, {2, 1}, {3, 30}, {3, 60}, {3, 90}, {4, 1}, {5, 1}, {6, 1}, {6, 1}};
    UpgradeFlow::Faults stall4;
    stall4.stallAtState = 4;
    UpgradeFlow::Faults failCheck;
    failCheck.failCheck = true;
    UpgradeFlow::Faults reboot3;
    reboot3.rebootAtState = 3;
    const Case cases[] = {
        {"a sound image", {}, 0, 0, whole, false},
        {"a checksum that does not match", {}, 1, 0, {{1, 0}, {2, 0}, {2, 0}, {2, 0}}, false},
        {"a size that does not match", {}, 0, -1, {{1, 0}, {2, 0}, {2, 0}}, false},
        {"the check switched to fail", failCheck, 0, 0, {{1, 0}, {2, 0}, {2, 0}}, false},
        {"state 4 never comes",
         stall4,
         0,
         0,
         {{1, 0}, {2, 1}, {3, 30}, {3, 60}, {3, 90}, {3, 90}, {3, 90}},
         false},
        {"a reboot in the middle", reboot3, 0, 0, {{1, 0}, {2, 1}, {2, 1}, {2, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir drive;
        std::vector<uint8_t> body(5000);
        // i * 7 + 200 wraps modulo 256, so the body mixes bytes that count as negative and as
        // positive in the checksum.
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = uint8_t(i * 7 + 200);  // plenty of bytes above 0x7F
        const auto [size, checksum] = putImage(drive.path(), body);
        UpgradeFlow flow(drive.path(), c.faults);
        EXPECT_EQ(flow.read(), (R{0, 0}));  // nothing announced: nothing happens
        // The flow is announced, then given the checksum and size (each shifted by the case's
        // delta), then given the go-ahead.
        flow.command(1, 0, 0);
        flow.command(2, checksum + c.checksumDelta, size + c.sizeDelta);
        flow.command(3, 0, 0);
        // A refused image keeps reporting state 2 with 0. The stall repeats {3, 90}, and the
        // reboot repeats {2, 1}.
        EXPECT_EQ(reads(flow, int(c.expected.size())), c.expected);
        EXPECT_EQ(flow.rebooted(), c.rebooted);
    }
}

// The go-ahead before the check is the host's: without it the camera waits at its check.
TEST(UpgradeFlow, WaitsForTheGoAhead) {
    TempDir drive;
    const auto [size, checksum] = putImage(drive.path(), std::vector<uint8_t>(100, 0x90));
    UpgradeFlow flow(drive.path());
    flow.command(1, 0, 0);
    flow.command(2, checksum, size);
    // After the check passes, {2, 1} repeats for as long as command 3 has not arrived.
    EXPECT_EQ(reads(flow, 4), (std::vector<UpgradeFlow::Report>{{1, 0}, {2, 1}, {2, 1}, {2, 1}}));
    flow.command(3, 0, 0);
    EXPECT_EQ(flow.read(), (UpgradeFlow::Report{3, 30}));
    // A missing file never matches, whatever checksum and size are given.
    EXPECT_FALSE(UpgradeFlow::imageMatches(drive.path() + "/missing", checksum, size));
}
