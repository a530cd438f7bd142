// MorvexRArez itself ended in each phase: by SIGINT, SIGTERM or SIGHUP while it waits for a camera
// and while it runs against a virtual camera, by SIGKILL, by the loss of its X display, and by a
// signal while a camera that never answers is opened or read out. A signal ends it at once and in
// order (the SDK shut down) where the cameras answer, and within a few seconds where one does not;
// no end leaves a marker behind that refuses the next copy, another user's included.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "DriverRun.h"
#include "InstanceSupport.h"
#include "PrivateTool.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kToolKey = "SharedMemoryForOnlyOneInstance";

// An X display of the test's own, so that it can be lost under the tool.
class VirtualDisplay {
public:
    ~VirtualDisplay() { lose(); }
    bool start() {
        server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted(5000)) return false;
        for (int i = 0; i < 200 && !number_.contains('\n'); ++i) {
            server_.waitForReadyRead(50);
            number_ += server_.readAllStandardOutput();
        }
        return number_.contains('\n');
    }
    QString name() const { return ":" + QString(number_).trimmed(); }
    void lose() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
    QByteArray number_;
};

enum class Phase {
    WaitingForACamera,
    Running,
    // Against a camera that never answers its commands: while the tool opens it (about 50 s of the
    // SDK's time-outs), and during the panel's read-out that follows.
    OpeningAMuteCamera,
    ReadOutOfAMuteCamera,
};
constexpr int kDisplayLost = 0;

struct EndCase {
    const char* name;
    Phase phase;
    int signal;  // kDisplayLost: the X server ends under the tool
};

class ToolEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ToolEndTest, EndsAtOnceAndLeavesTheMarkerFreeForAnotherUser) {
    const EndCase& c = GetParam();
    app();
    const bool mute = c.phase == Phase::OpeningAMuteCamera || c.phase == Phase::ReadOutOfAMuteCamera;
    const bool running = c.phase == Phase::Running || c.phase == Phase::ReadOutOfAMuteCamera;
    const bool camera = running || mute;
    if (camera && QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    noteWhenNoOtherUser();
    TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    ASSERT_TRUE(QDir().mkpath(root + "/bus") && QDir().mkpath(root + "/data") &&
                QDir().mkpath(root + "/tool"));
    SharedMarkerDir markers;
    PrivateTool tool(root + "/tool");
    QProcessEnvironment env = toolEnvironment(root, false);
    env.insert("MORVEX_INSTANCE_DIR", markers.path());

    QProcess cameraProcess;
    QString cameraOut;
    VirtualDisplay display;
    if (camera) {
        DriverSetup setup;
        if (mute) setup.cameraArgs << "--mute-commands";
        ASSERT_TRUE(startVirtualCamera(cameraProcess, env, root + "/bus", setup, &cameraOut));
        ASSERT_TRUE(display.start());
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
    } else {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    env.insert("LD_LIBRARY_PATH", tool.libraryDir());
    // Where the cameras answer, the end in order is what counts: under a sanitizer on a busy machine
    // it can take longer than the tool's deadline, which the cases of a mute camera keep.
    if (!mute) env.insert("MORVEX_END_DEADLINE_MS", "60000");

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tool.program(), QStringList());
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    // The panes' threads start just before the panels' read-out; the open follows the count.
    const bool reached = waitFor(
        [&] {
            p.waitForReadyRead(1);
            out += p.readAllStandardOutput();
            return running                                ? tool.log().contains("MyThread::run")
                   : c.phase == Phase::OpeningAMuteCamera ? tool.log().contains("VEXA_N")
                                                          : out.contains("Get device count: 0\n");
        },
        c.phase == Phase::ReadOutOfAMuteCamera ? 180000 : 60000);
    ASSERT_TRUE(reached) << out.toStdString() << tool.log().toStdString();

    // A copy that really runs holds the marker against every user.
    const ProbeRun during = quickProbe(markers.path(), kToolKey, User::Other);
    EXPECT_EQ(during.status, statusOf(-42)) << during.out.toStdString();

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    if (c.signal == kDisplayLost)
        display.lose();
    else
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
    // The tool has about 3 s, whatever the camera does; the bound leaves room for a busy machine.
    const bool ended = p.waitForFinished(15000);
    const qint64 endMs = sinceSignal.elapsed();
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_TRUE(ended) << "still running 15 s after the first " << c.name;
    std::printf("note: %s ended %lld ms after the signal\n", c.name, static_cast<long long>(endMs));
    const QString err = p.readAllStandardError();
    EXPECT_FALSE(err.contains("runtime error") || err.contains("Sanitizer")) << err.toStdString();
    const QString log = tool.log();
    if (c.signal == kDisplayLost) {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
    } else if (ended) {
        // The process ends as the signal ends it, so its parent sees how.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(p.exitCode(), c.signal);
    }
    if (c.phase == Phase::OpeningAMuteCamera) {
        // The camera holds the SDK in its open: both are left to the process's end.
        EXPECT_FALSE(log.contains("shutdownSDK")) << log.toStdString();
    } else if (c.phase == Phase::ReadOutOfAMuteCamera) {
        EXPECT_TRUE(log.contains("has not ended 2500 ms after signal")) << log.toStdString();
    } else if (c.signal != SIGKILL && c.signal != kDisplayLost) {
        EXPECT_TRUE(log.contains("VevozIziveruradEriviz::shutDown shutdownSDK  0")) << log.toStdString();
        EXPECT_EQ(log.contains("VEXA_N"), running) << log.toStdString();
    }
    if (camera) stopVirtualCamera(cameraProcess, &cameraOut);

    const ProbeRun after = quickProbe(markers.path(), kToolKey, User::Other);
    EXPECT_EQ(after.status, 0) << after.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EveryPhase, ToolEndTest,
    ::testing::Values(EndCase{"WaitingSIGINT", Phase::WaitingForACamera, SIGINT},
                      EndCase{"WaitingSIGTERM", Phase::WaitingForACamera, SIGTERM},
                      EndCase{"WaitingSIGHUP", Phase::WaitingForACamera, SIGHUP},
                      EndCase{"RunningSIGINT", Phase::Running, SIGINT},
                      EndCase{"RunningSIGTERM", Phase::Running, SIGTERM},
                      EndCase{"RunningSIGHUP", Phase::Running, SIGHUP},
                      EndCase{"RunningSIGKILL", Phase::Running, SIGKILL},
                      EndCase{"RunningDisplayLost", Phase::Running, kDisplayLost},
                      EndCase{"OpeningAMuteCameraSIGTERM", Phase::OpeningAMuteCamera, SIGTERM},
                      EndCase{"ReadOutOfAMuteCameraSIGINT", Phase::ReadOutOfAMuteCamera, SIGINT}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
