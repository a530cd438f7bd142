/*
 * Tests the logging singleton by pointing XDG_DATA_HOME at a temporary folder, initialising the
 * log, writing through MX_LOG or print, closing it and reading the file back. It checks the line
 * format with time, source file, line and method name, the cut of long messages, rotation at the
 * size limit, whole lines under concurrent writers, and the dropping of lines after close or
 * during process exit. It also checks the static helpers for hex dumps, time texts and method
 * names. The singleton is shared by all tests, so each fixture test runs Init in SetUp and close
 * in TearDown, and closes before it reads the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "support/TextFile.h"
#include "device/LogCustom.h"

namespace {

// Points the application-data folder at a fresh temporary folder and opens the log there.
class LogTest : public ::testing::Test {
protected:
    // The variable is set before Init, since the first test expects the log path to be built under
    // it.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        LogCustom::instance().Init();
        path_ = LogCustom::instance().logFilePath();
    }
    void TearDown() override { LogCustom::instance().close(); }

    TempDir dir_;
    std::string path_;
};

// Gives MX_LOG a method to name; inside the anonymous namespace the name may carry a
// "{anonymous}::" prefix, which is why the pattern below has two alternatives.
struct Widget {
    void Probe() { MX_LOG("probe %d\n", 42); }
};

}  // namespace

TEST_F(LogTest, WritesTheLineFormatIntoTheLogFolder) {
    EXPECT_EQ(path_, dir_.path() + "/Morvex/Log/MorvexSDK.txt");
    Widget().Probe();
    LogCustom::instance().close();
    const auto lines = splitLines(readAll(path_));
    ASSERT_FALSE(lines.empty());
    const std::regex line(
        R"(\d\d:\d\d:\d\d-\d\d\d \[LogTest\.cpp:\d+:\{anonymous\}::Widget::Probe\]:probe 42|)"
        R"(\d\d:\d\d:\d\d-\d\d\d \[LogTest\.cpp:\d+:Widget::Probe\]:probe 42)");
    // A match in the last line or the one before it passes, so one further line written after the
    // probe does not fail the test.
    EXPECT_TRUE(std::regex_match(lines.back(), line) ||
                (lines.size() >= 2 && std::regex_match(lines[lines.size() - 2], line)))
        << lines.back();
}

TEST_F(LogTest, LongMessageIsCutNotSplit) {
    const std::string longText(3000, 'x');
    LogCustom::instance().print("%s\n", longText.c_str());
    LogCustom::instance().print("after\n");
    LogCustom::instance().close();
    const auto lines = splitLines(readAll(path_));
    std::size_t longLines = 0;
    for (const auto& l : lines) {
        if (l.find("xxxx") != std::string::npos) {
            ++longLines;
            EXPECT_LT(l.size(), LogCustom::kLineCapacity + 16);
        }
    }
    // The 3000 characters must appear on exactly one line, no longer than about kLineCapacity:
    // cut, not continued on later lines.
    EXPECT_EQ(longLines, 1u);
    EXPECT_NE(lines.back().find("after"), std::string::npos);
}

struct RotationCase {
    long initialSize;
    bool rotated;
};

class LogRotationTest : public LogTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LogRotationTest, RotatesOnlyPastTheLimit) {
    LogCustom::instance().close();
    {
        // The existing log is filled with initialSize bytes of 'a', in 1 MiB blocks, before Init
        // sees it.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        const std::string block(1 << 20, 'a');
        long left = GetParam().initialSize;
        while (left > 0) {
            const long n = std::min<long>(left, static_cast<long>(block.size()));
            out.write(block.data(), n);
            left -= n;
        }
    }
    LogCustom::instance().Init();
    LogCustom::instance().print("next line\n");
    LogCustom::instance().close();

    struct stat st {};
    const bool backupExists = ::stat(LogCustom::instance().backupFilePath().c_str(), &st) == 0;
    EXPECT_EQ(backupExists, GetParam().rotated);
    if (GetParam().rotated) {
        // The backup holds the old file at its exact size, and the fresh log holds none of the old
        // bytes.
        EXPECT_EQ(st.st_size, GetParam().initialSize);
        EXPECT_EQ(readAll(path_).find("aaaa"), std::string::npos);
    }
    EXPECT_NE(readAll(path_).find("next line"), std::string::npos);
}

// 10485760 is 10 MiB: a file exactly at that size rotates, and one byte less does not.
INSTANTIATE_TEST_SUITE_P(Sizes, LogRotationTest,
                         ::testing::Values(RotationCase{10485760, true}, RotationCase{10485759, false}));

TEST_F(LogTest, EightWritersKeepWholeLines) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i)
                MX_LOG("writer %d line %d end\n", t, i);
        });
    }
    for (auto& w : writers)
        w.join();
    LogCustom::instance().close();

    // The pattern captures the writer and line numbers, so any line mixed from two writers fails
    // the match.
    const std::regex whole(R"(\d\d:\d\d:\d\d-\d\d\d \[LogTest\.cpp:\d+:[^\]]+\]:writer (\d) line (\d+) end)");
    std::vector<int> perWriter(kThreads, 0);
    for (const auto& l : splitLines(readAll(path_))) {
        std::smatch m;
        if (l.find("writer") == std::string::npos) continue;
        ASSERT_TRUE(std::regex_match(l, m, whole)) << l;
        ++perWriter[std::stoi(m[1])];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(perWriter[t], kLinesEach);
}

TEST_F(LogTest, LinesAfterCloseAreDroppedSafely) {
    LogCustom::instance().close();
    std::thread late([] {
        for (int i = 0; i < 100; ++i)
            MX_LOG("late %d\n", i);
    });
    late.join();
    EXPECT_EQ(readAll(path_).find("late"), std::string::npos);
}

TEST(LogTools, HexDumpSeparators) {
    const uint8_t bytes[] = {0, 1, 2, 3, 4};
    char out[3 * sizeof bytes + 1];
    LogCustom::hexDump(bytes, sizeof bytes, out);
    // Each byte gives two hex digits and a separator; the fourth byte's separator is a tab, so
    // five bytes give "00 01 02 03\t04 ".
    EXPECT_STREQ(out, "00 01 02 03\t04 ");

    uint8_t many[32];
    for (int i = 0; i < 32; ++i)
        many[i] = static_cast<uint8_t>(0xA0 + i);
    char big[3 * 32 + 1];
    LogCustom::hexDump(many, 32, big);
    // For 32 bytes the last separator, at index 95, is a newline, and the digits are uppercase.
    EXPECT_EQ(big[3 * 32 - 1], '\n');
    EXPECT_EQ(std::string(big, 2), "A0");
}

TEST(LogTools, TimeTexts) {
    EXPECT_TRUE(std::regex_match(LogCustom::timeOfDay(), std::regex(R"(\d\d:\d\d:\d\d-\d\d\d)")));
    EXPECT_TRUE(
        std::regex_match(LogCustom::dateTime(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d-\d\d\d)")));
}

TEST(LogTools, MethodNames) {
    struct Case {
        const char* pretty;
        const char* expected;
    } cases[] = {
        {"int FramePool::AllocFrame(int)", "FramePool::AllocFrame"},
        {"virtual void host::Thing::Run()", "Thing::Run"},
        {"std::string GetAppDataDirectory()", "GetAppDataDirectory"},
        {"void a::b::C::D() const", "C::D"},
    };
    // Return type, "virtual", outer namespaces, parameters and "const" are dropped, keeping only
    // the last scope and the name: "void a::b::C::D() const" gives "C::D".
    for (const auto& c : cases)
        EXPECT_STREQ(logMethodName(c.pretty), c.expected) << c.pretty;
}

// A thread that is still logging while the process exits must not reach anything that exit has
// already destroyed (under AddressSanitizer such a read aborts the child).
TEST_F(LogTest, LoggingWhileTheProcessExitsIsSafe) {
    // The threadsafe style runs the death test in a freshly started copy of the test binary
    // instead of forking a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] {
                // The detached thread keeps logging while std::exit runs the static destructors;
                // the child must still end with code 0.
                for (;;)
                    Widget().Probe();
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
