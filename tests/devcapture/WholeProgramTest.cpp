// The built program itself, run with the faked kernel preloaded: the same calls and lines as in
// process, exit status 1, no sanitizer report, and nothing left open or written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "ExpectedRun.h"
#include "support/TempDir.h"
#include "support/TextFile.h"

// Spawns the built program with the faked kernel preloaded through LD_PRELOAD. Environment
// variables tell the fake where to write its trace, which sysfs directory to serve and which
// faults to inject. Stdout and stderr go to files, and the working directory is an empty temporary
// one. The trace ends with "live ion buffers: N" and "end". calls() strips those two lines so the
// rest can be compared with the expected call list. expectCleanEnd checks the status, stderr, the
// trace's closing lines and that no files were written.
extern char** environ;

namespace {

struct ProgramRun {
    int status = -1;
    std::vector<std::string> output;
    std::string errors;
    std::vector<std::string> trace;
};

class DevcaptureProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sysfs_.path().empty());
        ASSERT_FALSE(work_.path().empty());
        std::ofstream(sysfs_.path() + "/addi903x_dev_state");
        std::ofstream(sysfs_.path() + "/xo3lf2100_load_fw");
    }

    ProgramRun run(std::vector<std::string> settings) {
        const std::string out = files_.path() + "/out", err = files_.path() + "/err",
                          trace = files_.path() + "/trace";
        // The test's own settings come first. The parent's LD_PRELOAD and DEVCAPTURE_FAKE_ entries
        // are dropped below so they cannot duplicate or override these.
        settings.push_back(std::string("LD_PRELOAD=") + DEVCAPTURE_PRELOAD);
        settings.push_back("DEVCAPTURE_FAKE_TRACE=" + trace);
        settings.push_back("DEVCAPTURE_FAKE_SYSFS=" + sysfs_.path());
        std::vector<char*> env;
        // The pointers refer into settings, a by-value parameter that outlives the spawn.
        for (std::string& s : settings)
            env.push_back(s.data());
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "DEVCAPTURE_FAKE_", 16) != 0)
                env.push_back(*e);
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Stdin comes from /dev/null, and the child runs inside work_, so any file it writes lands
        // where expectCleanEnd checks for emptiness.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, work_.path().c_str());
        // A writable copy, since argv takes char*.
        char program[] = DEVCAPTURE_PROGRAM;
        char* argv[] = {program, nullptr};
        pid_t pid = -1;
        ProgramRun r;
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return r;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A signal death becomes 128 plus the signal number, so it can never equal the expected 1.
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.output = splitLines(readAll(out));
        r.errors = readAll(err);
        r.trace = splitLines(readAll(trace));
        return r;
    }

    // Exit status 1, no sanitizer report, every descriptor closed and every ION buffer freed, nothing
    // the faked kernel would refuse, and no file written.
    void expectCleanEnd(const ProgramRun& r) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, "");
        ASSERT_GE(r.trace.size(), 2u);
        // The second-to-last line reports live ION buffers, and the last must be "end".
        EXPECT_EQ(r.trace[r.trace.size() - 2], "live ion buffers: 0");
        EXPECT_EQ(r.trace.back(), "end");
        for (const std::string& line : r.trace) {
            // rfind with position 0 tests only for a prefix, so any line starting "violation:" or
            // "leftover:" fails.
            EXPECT_NE(line.rfind("violation:", 0), 0u) << line;
            EXPECT_NE(line.rfind("leftover:", 0), 0u) << line;
        }
        EXPECT_TRUE(std::filesystem::is_empty(work_.path()));
        size_t attributes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(sysfs_.path())) {
            (void)entry;
            ++attributes;
        }
        // The sysfs directory must still hold only the two attributes made in SetUp.
        EXPECT_EQ(attributes, 2u);
    }

    static std::vector<std::string> calls(const ProgramRun& r) {
        // min keeps the end iterator valid when the trace has fewer than two lines.
        return std::vector<std::string>(r.trace.begin(),
                                        r.trace.end() - std::min<long>(2, long(r.trace.size())));
    }

    TempDir sysfs_, work_, files_;
};

TEST_F(DevcaptureProgram, WholeRun) {
    const ProgramRun r = run({});
    expectCleanEnd(r);
    EXPECT_EQ(calls(r), expected::wholeTrace(4));

    // The descriptor and the addresses are the process's own; the fake has checked each address.
    int ionFd = -1;
    std::vector<std::string> userptrs;
    // The descriptor and the addresses vary from run to run, so they are read from the output and
    // fed into the expected text.
    const std::regex fdLine(R"(Open fd for  ion memory management \(fd=(\d+)\)\.)");
    const std::regex userptrLine(R"(> userptr:   (0x[0-9A-F]{8,}))");
    for (const std::string& line : r.output) {
        std::smatch m;
        if (std::regex_match(line, m, fdLine)) ionFd = std::stoi(m[1]);
        // A zero userptr is not counted; the four collected match the 4 passed to wholeTrace.
        if (std::regex_match(line, m, userptrLine) && m[1] != "0x00000000") userptrs.push_back(m[1]);
    }
    // Above 2, because 0, 1 and 2 are taken by the redirected standard streams.
    EXPECT_GT(ionFd, 2);
    EXPECT_EQ(userptrs.size(), 4u);
    EXPECT_EQ(r.output, expected::wholeOutput(DEVCAPTURE_PROGRAM, ionFd, userptrs));
}

TEST_F(DevcaptureProgram, Faults) {
    struct Case {
        std::vector<std::string> settings;
        std::string dieLine;
    };
    const std::string program = DEVCAPTURE_PROGRAM;
    // Each setting injects one fault. An empty die line means the run must get through to "CLOSED
    // video device" as its last output line. Otherwise the die line must appear somewhere in the
    // output. Every case must still end cleanly.
    const std::vector<Case> cases = {
        {{"DEVCAPTURE_FAKE_GRANT=2"}, ""},
        {{"DEVCAPTURE_FAKE_GRANT=21"}, program + ": too many ring buffers"},
        {{"DEVCAPTURE_FAKE_ENUMINPUT_ERRNO=5"},
         program + ": VIDIOC_ENUMINPUT failed: Input/output error (5)"},
        {{"DEVCAPTURE_FAKE_VIDEO_ERRNO=2"},
         program + ": failed to open `/dev/video5': No such file or directory (2)"},
        {{"DEVCAPTURE_FAKE_ION_ERRNO=2"}, program + ": open /dev/ion failed!"},
        {{"DEVCAPTURE_FAKE_MMAP_ERRNO=22"}, program + ": mmap failed: Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.front());
        const ProgramRun r = run(c.settings);
        expectCleanEnd(r);
        ASSERT_FALSE(r.output.empty());
        if (c.dieLine.empty()) {
            EXPECT_EQ(r.output.back(), "CLOSED video device");
        }
        if (!c.dieLine.empty()) {
            EXPECT_NE(std::find(r.output.begin(), r.output.end(), c.dieLine), r.output.end());
        }
    }
}

TEST_F(DevcaptureProgram, MissingSensorAttributeStillStreams) {
    // Only the sensor attribute is removed. The run must still reach STREAMON and the firmware
    // write, exit with 1 and print nothing on stderr.
    std::filesystem::remove(sysfs_.path() + "/addi903x_dev_state");
    const ProgramRun r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(std::find(r.trace.begin(), r.trace.end(), "ioctl video VIDIOC_STREAMON type=1 = 0"),
              r.trace.end());
    EXPECT_NE(std::find(r.trace.begin(), r.trace.end(), "write xo3lf2100_load_fw \"1\\n\" = 2"),
              r.trace.end());
    EXPECT_EQ(r.trace.back(), "end");
}

}  // namespace
