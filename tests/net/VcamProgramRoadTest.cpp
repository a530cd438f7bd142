// The network road against morvex-vcam running as separate processes on loopback, through both
// exported families.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "morvex_api.h"
#include "stream/SceneStreamSource.h"
#include "support/TempBus.h"

// Passed to posix_spawn so each camera process inherits this test's environment, including the
// MORVEX_NETWORK_DISCOVERY value that SetUp sets before any test body spawns one.
extern char** environ;

using namespace std::chrono;

namespace {

// One morvex-vcam process, ended (SIGTERM) and reaped with its owner.
class VcamProcess {
public:
    // Takes the options by value and puts the program path in front as argv[0]; argv points into
    // these strings, which stay alive until posix_spawn has returned.
    explicit VcamProcess(std::vector<std::string> args) {
        args.insert(args.begin(), MORVEX_VCAM_PROGRAM);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // If the spawn fails, pid_ stays -1, so running() is false and stop() returns -1.
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    // The process must end cleanly with exit code 0 on SIGTERM; an exit code of 0 is the only
    // result that passes.
    ~VcamProcess() { EXPECT_EQ(stop(), 0); }
    bool running() const { return pid_ > 0; }
    int stop() {
        // stop() does its work once: after the first call pid_ is -1, and any further call returns
        // -1 without signalling.
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Blocks until the child has gone, so no process outlives its owner.
        const pid_t done = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // Gives the exit code only for a normal exit; a death by signal or a failed waitpid gives
        // -1.
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

class VcamProgramRoad : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("MORVEX_NETWORK_DISCOVERY", "1", 1); }
    void TearDown() override {
        // On failure, the shell prints the last 40 lines of every .txt file under the bus root to
        // stderr.
        if (HasFailure()) std::system(("tail -n 40 $(find " + bus_.root() + " -name '*.txt') 1>&2").c_str());
    }

    // Returns the index whose URI matches and whose state is present, or -1; the scan covers
    // indices 0 to 7 and stops at the first index that Mx2_GetDeviceInfo rejects.
    static int indexOf(const std::string& uri) {
        uint32_t count = 0;
        Mx2_GetDeviceCount(&count);
        for (uint32_t i = 0; i < 8; ++i) {
            MxDeviceInfo info{};
            if (Mx2_GetDeviceInfo(&info, i) != 0) break;
            if (uri == info.uri && info.state == MX_DEVICE_STATE_PRESENT) return int(i);
        }
        return -1;
    }

    TempBus bus_;
    // Gives checkedDepthFrames the scene that the expected depths are computed from.
    const vcam::SceneStreamSource scene_;  // the scene every virtual camera shows
};

// Reads until a depth frame of the session's current range came, and checks the wall patch.
int checkedDepthFrames(MxDeviceHandle handle, int session, const vcam::Scene& scene) {
    // Returns 0 checked frames when the session's range or its limits cannot be read.
    int32_t range = -1;
    if (Mx2_GetDepthRange(handle, session, &range) != 0) return 0;
    MxMeasuringRange limits{};
    if (Mx2_GetMeasuringRange(handle, session, range, &limits) != 0) return 0;
    // Reads and discards frames for 600 ms, so only frames that arrive after this are checked.
    for (const auto settled = steady_clock::now() + milliseconds(600); steady_clock::now() < settled;) {
        uint32_t mask = 0;
        Mx2_ReadNextFrame(handle, session, &mask);
    }
    const vcam::Pinhole pinhole = vcam::Scene::pinholeFor(480);
    int checked = 0;
    // Checks at most 3 frames and gives up after 300 reads.
    for (int tries = 0; checked < 3 && tries < 300; ++tries) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, session, &mask) != 0 || (mask & MX_FRAME_READY_DEPTH) == 0) continue;
        MxFrame frame{};
        // Frames from a range other than the session's current one are skipped rather than
        // checked.
        if (Mx2_GetFrame(handle, session, MxDepthFrame, &frame) != 0 || int(frame.depthRange) != range)
            continue;
        const auto* depth = reinterpret_cast<const uint16_t*>(frame.pFrameData);
        // Samples a grid of 4 rows (60 to 90) by 8 columns (280 to 350), so 32 pixels for each
        // frame.
        for (int v = 60; v < 100; v += 10) {
            for (int u = 280; u < 360; u += 10) {
                const float expected = scene.depthAt(float(u), float(v), pinhole);
                // A depth beyond the range's effective maximum must read as 0; range 0 uses
                // effectiveMaxDepth[0].
                const float within = expected <= limits.effectiveMaxDepth[range % 3] ? expected : 0.0f;
                // Row-major index: with width 640, pixel (280, 60) is at 60*640+280 = 38680, and
                // its value must lie within 15 of the expected depth.
                EXPECT_NEAR(depth[v * int{frame.width} + u], within, 15.0f) << "session " << session;
            }
        }
        ++checked;
    }
    // Returns 0 to 3; callers only require at least one frame.
    return checked;
}

}  // namespace

TEST_F(VcamProgramRoad, OneCameraThroughTheHandleFamily) {
    VcamProcess camera({"--model", "VEXA_P", "--serial", "PROC0001"});
    ASSERT_TRUE(camera.running());
    ASSERT_EQ(Mx2_Initialize(), 0);
    const std::string uri = "VEXA_P:PROC0001";
    // Waits, with a limit of 5000, until discovery lists the URI as present.
    ASSERT_TRUE(eventually([&] { return indexOf(uri) >= 0; }, 5000));

    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    // Selects range 0 and reads it back, which ties the depth check below to range 0.
    ASSERT_EQ(Mx2_SetDepthRange(handle, 0, 0), 0);
    int32_t range = -1;
    ASSERT_EQ(Mx2_GetDepthRange(handle, 0, &range), 0);
    EXPECT_EQ(range, 0);
    char sn[32] = {};
    // In/out size: the buffer holds 32 bytes.
    int32_t size = sizeof sn;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyDeviceSN, sn, &size), 0);
    EXPECT_STREQ(sn, "PROC0001");

    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    uint32_t seen = 0;
    // Stops once the low three mask bits have all been seen; the next check requires these bits to
    // be exactly the depth, IR and RGB flags.
    for (int i = 0; i < 300 && seen != 7u; ++i) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) == 0) seen |= mask & 7u;
    }
    EXPECT_EQ(seen, uint32_t{MX_FRAME_READY_DEPTH | MX_FRAME_READY_IR | MX_FRAME_READY_RGB});
    EXPECT_GT(checkedDepthFrames(handle, 0, scene_.scene()), 0);
    MxFrame ir{};
    for (int i = 0; i < 100 && ir.dataLen == 0; ++i) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) == 0 && (mask & MX_FRAME_READY_IR))
            Mx2_GetFrame(handle, 0, MxIRFrame, &ir);
    }
    // An IR frame carries 2 bytes per pixel; for example, 640x480 gives 614400 bytes.
    EXPECT_EQ(int(ir.dataLen), int{ir.width} * int{ir.height} * 2);
    EXPECT_GT(int{ir.width}, 0);

    // Teardown runs in reverse order: stream, then device, then the library.
    EXPECT_EQ(Mx2_StopStream(handle, 0), 0);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    EXPECT_EQ(Mx2_Shutdown(), 0);
}

TEST_F(VcamProgramRoad, TwoSessionsServedByTwoProcesses) {
    // One camera with two ToF sessions: each process serves one; the first announces both.
    VcamProcess first({"--model", "VEXA_P", "--serial", "PAIR0001", "--session", "0", "--tof", "2"});
    // Same serial as the first process, so both serve one device; only the first announces it, and
    // its --tof 2 gives the session count of 2.
    VcamProcess second({"--model", "VEXA_P", "--serial", "PAIR0001", "--session", "1", "--no-announce"});
    ASSERT_TRUE(first.running());
    ASSERT_TRUE(second.running());
    ASSERT_EQ(Mx2_Initialize(), 0);
    const std::string uri = "VEXA_P:PAIR0001";
    ASSERT_TRUE(eventually([&] { return indexOf(uri) >= 0; }, 5000));
    MxDeviceInfo info{};
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, uint32_t(indexOf(uri))), 0);
    EXPECT_EQ(int{info.sessionCount}, 2);

    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    // Both sessions are started before either one is read.
    for (int session = 0; session < 2; ++session) {
        ASSERT_EQ(Mx2_SetThreshold(handle, session, uint16_t(10 + session)), 0);
        ASSERT_EQ(Mx2_StartStream(handle, session), 0) << session;
    }
    for (int session = 0; session < 2; ++session) {
        uint16_t threshold = 0;
        ASSERT_EQ(Mx2_GetThreshold(handle, session, &threshold), 0);
        // The value read back is ten times the value set: 10 reads back as 100 and 11 as 110,
        // which shows that each session's process holds its own value.
        EXPECT_EQ(threshold, 10 * (10 + session)) << session;  // each process keeps its own
        EXPECT_GT(checkedDepthFrames(handle, session, scene_.scene()), 0) << session;
    }
    for (int session = 0; session < 2; ++session)
        EXPECT_EQ(Mx2_StopStream(handle, session), 0);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    EXPECT_EQ(Mx2_Shutdown(), 0);
}

TEST_F(VcamProgramRoad, SingleDeviceFamily) {
    VcamProcess camera({"--model", "VEXA_P", "--serial", "SINGLE01"});
    ASSERT_TRUE(camera.running());
    ASSERT_EQ(MxInitialize(), 0);
    // This family addresses the camera as device 0, so the camera must be listed at index 0
    // exactly.
    ASSERT_TRUE(eventually([&] { return indexOf("VEXA_P:SINGLE01") == 0; }, 5000));
    ASSERT_EQ(MxOpenDevice(0), 0);
    ASSERT_EQ(MxSetThreshold(0, 33), 0);
    uint16_t threshold = 0;
    ASSERT_EQ(MxGetThreshold(0, &threshold), 0);
    // Same tenfold read-back: 33 becomes 330.
    EXPECT_EQ(threshold, 330);
    ASSERT_EQ(MxStartFrame(0, 0), 0);
    bool depth = false;
    for (int i = 0; i < 300 && !depth; ++i) {
        if (MxReadNextFrame(0) != 0) continue;
        MxFrame frame{};
        // Counts only a depth frame of 640x480 at 2 bytes per pixel, which is 614400 bytes.
        depth = MxGetFrame(0, MxDepthFrame, &frame) == 0 && frame.dataLen == 640u * 480u * 2u;
    }
    EXPECT_TRUE(depth);
    EXPECT_EQ(MxStopFrame(0, 0), 0);
    EXPECT_EQ(MxShutdown(), 0);
}

TEST_F(VcamProgramRoad, OptionsAreChecked) {
    std::string help;
    // Collects the whole --help text; if popen fails, help stays empty and every check below
    // fails.
    if (FILE* pipe = ::popen((std::string(MORVEX_VCAM_PROGRAM) + " --help").c_str(), "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
            help += chunk;
        ::pclose(pipe);
    }
    for (const char* option :
         {"VEXA_P", "VEXA_Plite", "--session", "--tof", "--rgb", "--state", "--close-mid-frame",
          "--oversize-messages", "--no-announce", "127.255.255.255"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // Each bad value must make the program exit with status 2.
    for (const char* bad : {"--session 9", "--tof x", "--oversize-messages 0"}) {
        const std::string command =
            std::string(MORVEX_VCAM_PROGRAM) + " --model VEXA_P " + bad + " 2>/dev/null";
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << bad;
    }
    // A 31-character serial must also be rejected with status 2.
    const std::string serial(31, 'S');
    const std::string command =
        std::string(MORVEX_VCAM_PROGRAM) + " --model VEXA_P --serial " + serial + " 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
}
