/*
 * Runs the virtual camera program named by MORVEX_VCAM_PROGRAM as a child process and checks its
 * command line and its life on a bus. The option checks run it through a shell and search the text
 * it prints. The bus tests start it with posix_spawn, poll until it is listed, then either end it
 * with a signal or let it end by itself, and require exit status 0. Each bus test gets its own
 * TempBus.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/VideoCapture.h"
#include "morvex_api.h"
#include "platforms/EnumUSBDevice.h"
#include "support/TempBus.h"

extern char** environ;

namespace {

// Returns everything the command wrote to standard output, or an empty string if the pipe can't be
// opened; callers add 2>&1 where error text must be caught too.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        out += chunk;
    ::pclose(pipe);
    return out;
}

// args[0] is used as a path, with no PATH search, and the child gets this process's environment;
// -1 means the spawn failed. argv points into args, so args must outlive the call.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Blocks until pid ends and returns its exit code; -1 when waitpid fails or the child died by a
// signal, so a crash never passes as exit 0.
int waitExit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(MorvexVcamProgramTest, HelpListsTheOptions) {
    const std::string help = run(std::string(MORVEX_VCAM_PROGRAM) + " --help");
    for (const char* option : {"--model", "--serial", "--fps", "--bus", "--unplug-after", "--refuse-commands",
                               "--mute-commands", "--oversize-blocks", "--help", "VEXA_N"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_NE(run(std::string(MORVEX_VCAM_PROGRAM) + " --model VEXA_X 2>&1").find("unknown model"),
              std::string::npos);
}

TEST(MorvexVcamProgramTest, AppearsOnTheBusAndLeavesOnTermination) {
    TempBus bus;
    const pid_t pid =
        spawn({MORVEX_VCAM_PROGRAM, "--model", "VEXA_M", "--serial", "P-1", "--bus", bus.path()});
    ASSERT_GT(pid, 0);
    // The program attaches some time after it starts, so the test polls until exactly one device
    // is listed.
    ASSERT_TRUE(eventually([&] { return EnumUSBDevice(bus.path()).size() == 1; }));
    const auto list = EnumUSBDevice(bus.path());
    EXPECT_EQ(list[0].deviceType, VEXA_M);
    EXPECT_EQ(list[0].devicePath, "usb#vid_3a9c&pid_0100&mi_00#P-1#video");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_TRUE(host::VideoCapture::Enumerate(bus.path()).empty());
}

TEST(MorvexVcamProgramTest, EndsByItselfAfterAnUnplug) {
    TempBus bus;  // the default bus of the program: MORVEX_USB_BUS
    const pid_t pid = spawn({MORVEX_VCAM_PROGRAM, "--fps", "200", "--unplug-after", "3"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(eventually([&] { return host::VideoCapture::Enumerate().size() == 1; }));
    host::VideoCapture capture;
    // Opening and starting a capture means the unplug happens while a host is streaming; the
    // program must still exit by itself with status 0.
    ASSERT_EQ(capture.Open(host::VideoCapture::Enumerate()[0]), host::kBusOk);
    ASSERT_EQ(capture.Start(), host::kBusOk);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_TRUE(host::VideoCapture::Enumerate().empty());
}

TEST(MorvexVcamProgramTest, HidOptionsAndTheirChecks) {
    const std::string help = run(std::string(MORVEX_VCAM_PROGRAM) + " --help");
    for (const char* option : {"HID_CONTROL", "--hid-mute", "--hid-delay", "--hid-other-first",
                               "--hid-overcount", "--upgrade-states", "--no-upgrade"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // Each value is quoted so that even the empty string reaches the program as an argument; every
    // one must draw the --upgrade-states error.
    for (const char* bad : {"3", "3:x", "3:40:7:9", "3:256", "3:40,", ""}) {
        const std::string out = run(std::string(MORVEX_VCAM_PROGRAM) +
                                    " --model HID_CONTROL --upgrade-states '" + bad + "' 2>&1");
        EXPECT_NE(out.find("--upgrade-states takes"), std::string::npos) << bad;
    }
    EXPECT_NE(run(std::string(MORVEX_VCAM_PROGRAM) + " --hid-delay 70000 2>&1").find("--hid-delay takes"),
              std::string::npos);
}

TEST(MorvexVcamProgramTest, NetworkReplyDelayOptionsAndTheirChecks) {
    const std::string help = run(std::string(MORVEX_VCAM_PROGRAM) + " --help");
    for (const char* option : {"--net-delay", "--net-byte-gap"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        // Too large, negative, non-numeric and empty values must each be refused with the option's
        // own message.
        for (const char* bad : {"70000", "-1", "x", ""}) {
            const std::string out = run(std::string(MORVEX_VCAM_PROGRAM) + " --model VEXA_P " + option + " '" +
                                        bad + "' 2>&1");
            EXPECT_NE(out.find(std::string(option) + " takes"), std::string::npos) << option << " " << bad;
        }
    }
}

TEST(MorvexVcamProgramTest, AnswerFaultOptionsAndTheirChecks) {
    const std::string program(MORVEX_VCAM_PROGRAM);
    const std::string help = run(program + " --help");
    const struct {
        const char* option;
        std::vector<const char*> good;
        std::vector<const char*> bad;
    } cases[] = {
        {"--drop-answer", {"3", "28:1"}, {"0", "28:0", "128:1", "x", "2:", ""}},
        {"--late-command", {"2:400", "28:0"}, {"400", "2:60001", "128:5", ":5", ""}},
        {"--swap-answer", {"1"}, {"0", "-1", "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_NE(help.find(c.option), std::string::npos) << c.option;
        // A value taken lets the options after it be read: --help then ends the program.
        for (const char* value : c.good) {
            const std::string out = run(program + " " + c.option + " '" + value + "' --help 2>&1");
            EXPECT_NE(out.find("Usage:"), std::string::npos) << c.option << " " << value;
        }
        // A refused value must stop parsing before --help is read, so the option's error appears
        // instead of the usage text.
        for (const char* value : c.bad) {
            const std::string out = run(program + " " + c.option + " '" + value + "' --help 2>&1");
            EXPECT_NE(out.find(std::string(c.option) + " takes"), std::string::npos) << c.option << " " << value;
        }
    }
    // --answer-twice is only looked for in the help text; no values are tried for it.
    EXPECT_NE(help.find("--answer-twice"), std::string::npos);
}
