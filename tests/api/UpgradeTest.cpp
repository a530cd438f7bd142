// The firmware upgrade's checks through the handle family: the path, the callback and the image
// against the camera's firmware version.
#include <cstring>
#include <fstream>

#include "ApiSupport.h"

namespace {

// A firmware image: a 512-byte head and a body.
struct Image {
    // Defaults give a 1512-byte image dated 2024-04-01 with version 40, newer than the camera
    // version set in the firmware test, so a default image passes the check there.
    int year = 2024, month = 4, day = 1;
    uint32_t version = 40;
    uint8_t mark49 = 0, mark50 = 2;
    int bodyBytes = 1000;
    int32_t sizeDelta = 0;  // added to the size the head states

    // Builds the head first and the body last, because the size and checksum fields in the head
    // depend on the whole vector and the body bytes.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(512 + std::size_t(bodyBytes), 0);
        b[4] = uint8_t(year);
        b[5] = uint8_t(year >> 8);
        b[6] = uint8_t(month);
        b[7] = uint8_t(day);
        std::memcpy(&b[45], &version, 4);
        b[49] = mark49;
        b[50] = mark50;
        // The size is taken before any truncation in the tests, so a file cut to 512 bytes still
        // states 1512, and sizeDelta 4 makes it state 1516.
        const uint32_t size = uint32_t(b.size()) + uint32_t(sizeDelta);
        std::memcpy(&b[51], &size, 4);
        int32_t sum = 0;
        for (std::size_t i = 512; i < b.size(); ++i) {
            // Each body byte is the low byte of i*13: i=512 gives 0, i=513 gives 13.
            b[i] = uint8_t(i * 13);
            // Bytes are summed as signed values, so a byte of 200 adds -56 to the checksum stored
            // at offset 55.
            sum += int8_t(b[i]);
        }
        std::memcpy(&b[55], &sum, 4);
        return b;
    }
};

// Does nothing; the calls below only need a non-null callback pointer.
void upgradeStatus(int32_t, int32_t) {}

}  // namespace

// The statuses show the order of checks: a null path or callback is refused before the path
// length, and the length before the null handle. A 261-character path is too long, while 260
// characters passes and fails only on the handle.
TEST_F(ApiTest, UpgradeChecksPathAndCallbackFirst) {
    const std::string longPath(261, 'a');
    EXPECT_EQ(Mx2_StartUpgradeFirmWare(nullptr, 0, nullptr), MX_STATUS_NULL_POINTER);
    EXPECT_EQ(Mx2_StartUpgradeFirmWare(nullptr, 0, longPath.c_str()), MX_STATUS_UPGRADE_PATH_TOO_LONG);
    EXPECT_EQ(Mx2_StartUpgradeFirmWare(nullptr, 0, longPath.substr(1).c_str()), MX_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Mx2_SetUpgradeStatusCallback(nullptr, 0, nullptr), MX_STATUS_NULL_POINTER);
    EXPECT_EQ(Mx2_SetUpgradeStatusCallback(nullptr, 0, upgradeStatus), MX_STATUS_INVALID_HANDLE);

    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    // The process's firmware-upgrade object keeps the callback.
    EXPECT_EQ(Mx2_SetUpgradeStatusCallback(handle, 0, upgradeStatus), MX_STATUS_OK);
}

TEST_F(ApiTest, FirmwareImageCheckedAgainstTheCamera) {
    // The camera's version string carries a date and a version number (2024-03-15, 31), which the
    // cases below compare against.
    camera_->camera.model.Update([](vcam::CameraState& s) { s.firmwareVersion = "VX_20240315_V31"; });
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(startAndSettle(handle));  // the session reads the camera's firmware version

    struct Case {
        const char* what;
        Image image;
        int fileBytes;  // cut the file to this many bytes (-1: whole; -2: no file)
        int expected;
        const char* log;
    };
    Image older;
    older.year = 2023;
    Image lower;
    lower.version = 30;
    Image same;
    same.version = 31;
    Image badMark;
    badMark.mark50 = 3;
    Image badZero;
    badZero.mark49 = 1;
    Image wrongSize;
    wrongSize.sizeDelta = 4;
    const Case cases[] = {
        {"no file", Image{}, -2, MX_STATUS_UPGRADE_IMAGE_REJECTED, "open failed."},
        {"empty file", Image{}, 0, MX_STATUS_UPGRADE_IMAGE_REJECTED, "is too small:0."},
        {"short file", Image{}, 511, MX_STATUS_UPGRADE_IMAGE_REJECTED, "is too small:511."},
        {"head without body, size field 1512", Image{}, 512, MX_STATUS_UPGRADE_IMAGE_REJECTED,
         "size mismatch(1512, 512)"},
        {"size field wrong", wrongSize, -1, MX_STATUS_UPGRADE_IMAGE_REJECTED, "size mismatch(1516, 1512)"},
        {"mark 50 not 2", badMark, -1, MX_STATUS_UPGRADE_CHECK_FAILED, "marks 0 3 is refused"},
        {"mark 49 not 0", badZero, -1, MX_STATUS_UPGRADE_CHECK_FAILED, "marks 1 2 is refused"},
        {"older than the camera's", older, -1, MX_STATUS_UPGRADE_CHECK_FAILED, "of 2023-04-01 version 40"},
        {"lower version", lower, -1, MX_STATUS_UPGRADE_CHECK_FAILED, "version 30 marks 0 2 is refused"},
        // Images that pass the check: this camera cannot be upgraded over its video interface.
        {"same version", same, -1, MX_STATUS_UPGRADE_CHECK_FAILED, "upgrade is not supported"},
        {"newer version", Image{}, -1, MX_STATUS_UPGRADE_CHECK_FAILED, "upgrade is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = bus_.root() + "/Firmware.img";
        // Every case writes to the same path, so the previous case's file is removed; otherwise
        // the "no file" case would find one.
        std::remove(path.c_str());
        if (c.fileBytes != -2) {
            std::vector<uint8_t> bytes = c.image.bytes();
            if (c.fileBytes >= 0) bytes.resize(std::size_t(c.fileBytes));
            // The temporary stream is closed at the end of this statement, so the bytes are
            // flushed before the upgrade call opens the file.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        // Marks the log so that logSince holds only what this upgrade attempt wrote.
        markLog();
        EXPECT_EQ(Mx2_StartUpgradeFirmWare(handle, 0, path.c_str()), c.expected);
        const std::string log = logSince();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    // The refused upgrade left the camera streaming.
    EXPECT_NE(readSome(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);
}

TEST_F(ApiTest, CameraFirmwareTooOldOrUnreadable) {
    const std::string path = bus_.root() + "/Firmware.img";
    // A default image, which passes the image checks, so each failure here comes from the camera's
    // own firmware string.
    const std::vector<uint8_t> bytes = Image{}.bytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    struct Case {
        const char* firmware;
        const char* log;
    } cases[] = {{"VX_20240315_V27", "subFwVerion:27 is too low to support upgrading."},
                 {"VX_2024_V31", "oldFW:VX_2024_V31 is invalid."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        camera_->camera.model.Update([&](vcam::CameraState& s) { s.firmwareVersion = c.firmware; });
        // Opened again for each case, after the firmware string changes, and closed at the end of
        // the loop so the next case's session reads the new string.
        MxDeviceHandle handle = openFirst();
        ASSERT_NE(handle, nullptr);
        // Starting the stream makes the session read the camera's firmware version, which the
        // upgrade check needs.
        ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
        markLog();
        EXPECT_EQ(Mx2_StartUpgradeFirmWare(handle, 0, path.c_str()), MX_STATUS_UPGRADE_CHECK_FAILED);
        EXPECT_NE(logSince().find(c.log), std::string::npos);
        EXPECT_NE(logSince().find("check firmware file failed"), std::string::npos);
        ASSERT_EQ(Mx2_CloseDevice(handle), 0);
    }
}
