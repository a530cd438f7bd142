// Frames kept by a device slot become files at clean-up: 16-bit PGM for the 10- and 12-bit Bayer
// formats, raw bytes otherwise; names are bounded.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_state.h"
#include "die_trap.h"
#include "log.h"
#include "support/TempDir.h"
#include "support/TextFile.h"

namespace {

// Fills a device_slot's saved-frame array from byte vectors the fixture owns and points save_path
// at a fixture string. It then calls trap_write_saved_frames with stdout captured; the trap
// returns nonzero when the writer ended through die(). Each file is named path_WxH_NNN plus an
// extension chosen by format. SBGGR10 and SBGGR12 get a .pgm file with a "P5\nW H\n65535\n"
// header, and YUYV gets its bytes raw in a .yuv file. Verbosity 2 lets the "Writing buffer" lines
// print.
class DevcaptureFrameFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroing leaves every field the tests don't set at zero. An fd of -1 marks the slot as
        // having no open device.
        std::memset(&slot_, 0, sizeof slot_);
        slot_.fd = -1;
        savedVerbosity_ = verbosity;
        verbosity = 2;
        program_name = "devcapture";
    }
    void TearDown() override { verbosity = savedVerbosity_; }

    void addFrame(int width, int height, unsigned format, std::vector<unsigned char> data) {
        data_.push_back(std::move(data));
        frames_.push_back({width, height, format, nullptr, 0});
        // Every frame is pointed at its bytes again, and slot_.saved is reset below, because
        // push_back on frames_ may move the array.
        for (size_t i = 0; i < frames_.size(); ++i) {
            frames_[i].data = data_[i].data();
            frames_[i].size = data_[i].size();
        }
        slot_.saved = frames_.data();
        slot_.saved_count = int(frames_.size());
    }

    // Returns what was printed; `died` tells whether it ended through die().
    std::string write(const std::string& savePath, int* died) {
        path_ = savePath;
        // path_ keeps the string alive for as long as slot_ points at it.
        slot_.save_path = path_.data();
        testing::internal::CaptureStdout();
        // Cleared so a die line carries no error text left over from earlier calls.
        errno = 0;
        *died = trap_write_saved_frames(&slot_);
        return testing::internal::GetCapturedStdout();
    }

    TempDir dir_;
    device_slot slot_;

private:
    std::string path_;
    std::vector<std::vector<unsigned char>> data_;
    std::vector<saved_frame> frames_;
    int savedVerbosity_ = 0;
};

TEST_F(DevcaptureFrameFiles, BayerFramesArePgmAndOthersRaw) {
    addFrame(2, 1, V4L2_PIX_FMT_SBGGR10, {1, 2, 3, 4});
    addFrame(3, 2, V4L2_PIX_FMT_YUYV, {9, 8, 7});
    addFrame(2, 1, V4L2_PIX_FMT_SBGGR12, {5, 6, 7, 8});
    int died = 0;
    const std::string base = dir_.path() + "/main";
    const std::string out = write(base, &died);
    EXPECT_EQ(died, 0);
    // 17 bytes: the 13-byte header "P5\n2 1\n65535\n" plus the 4 stored bytes, written unchanged.
    EXPECT_EQ(readAll(base + "_2x1_000.pgm"), std::string("P5\n2 1\n65535\n\x01\x02\x03\x04", 17));
    // The name takes the frame's width and height, while the file holds exactly the stored bytes.
    EXPECT_EQ(readAll(base + "_3x2_001.yuv"), std::string("\x09\x08\x07", 3));
    EXPECT_EQ(readAll(base + "_2x1_002.pgm"), std::string("P5\n2 1\n65535\n\x05\x06\x07\x08", 17));
    EXPECT_EQ(
        out, "Writing buffer #000 (4 bytes) format SBGGR10 [0x30314742] to `" + base + "_2x1_000.pgm'\n" +
                 "Writing buffer #001 (3 bytes) format YUYV [0x56595559] to `" + base + "_3x2_001.yuv'\n" +
                 "Writing buffer #002 (4 bytes) format SBGGR12 [0x32314742] to `" + base + "_2x1_002.pgm'\n");
}

TEST_F(DevcaptureFrameFiles, NothingKeptWritesNothing) {
    int died = 0;
    EXPECT_EQ(write(dir_.path() + "/main", &died), "");
    EXPECT_EQ(died, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(DevcaptureFrameFiles, PathOverTwoHundredFiftyCharactersIsRefused) {
    addFrame(2, 1, V4L2_PIX_FMT_YUYV, {1});
    int died = 0;
    // The directory, a slash and the padding come to 251 characters, one over the 250 limit. The
    // writer dies before creating any file.
    const std::string tooLong = dir_.path() + "/" + std::string(251 - dir_.path().size() - 1, 'p');
    ASSERT_EQ(tooLong.size(), 251u);
    EXPECT_EQ(write(tooLong, &died), "devcapture: too long filename\n");
    EXPECT_EQ(died, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// The longest path allowed with the widest numbers still gets its whole name.
TEST_F(DevcaptureFrameFiles, LongestPathWithWideNumbersIsNotCut) {
    // INT_MIN is spelled this way because 2147483648 does not fit in an int literal. It prints as
    // 11 characters for each dimension.
    addFrame(-2147483647 - 1, -2147483647 - 1, V4L2_PIX_FMT_YUYV, {1});
    int died = 0;
    // "/nonexistent/" is 13 characters, plus 237 gives exactly 250. The directory is missing, so
    // open fails and the die line shows the whole name: 250 + 32 = 282 characters.
    const std::string longest = "/nonexistent/" + std::string(250 - 13, 'p');
    ASSERT_EQ(longest.size(), 250u);
    const std::string name = longest + "_-2147483648x-2147483648_000.yuv";
    EXPECT_EQ(write(longest, &died),
              "devcapture: can not open file `" + name + "': No such file or directory (2)\n");
    EXPECT_EQ(died, 1);
}

}  // namespace
