// The tool as processes: the single-instance guard between real copies, and the whole program
// against a virtual camera and the real SDK under Xvfb.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <functional>

#include "DriverRun.h"
#include "InstanceSupport.h"
#include "support/TempDir.h"

namespace {

QString uniqueKey(const char* what) {
    return QString("Morvex%1-%2-%3").arg(what).arg(::getpid()).arg(QRandomGenerator::global()->generate());
}

bool waitForLine(QProcess& p, const QByteArray& line, int timeoutMs) {
    QByteArray seen;
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        p.waitForReadyRead(50);
        seen += p.readAllStandardOutput();
        if (seen.contains(line)) return true;
        if (p.state() == QProcess::NotRunning) return false;
    }
    return false;
}

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    void TearDown() override {
        for (QProcess* p : started_) {
            if (p->state() != QProcess::NotRunning) {
                p->write("quit\n");
                p->closeWriteChannel();
                if (!p->waitForFinished(10000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
            delete p;
        }
    }
    QProcess& start(const char* mode, User user = User::Self) {
        auto* p = new QProcess;
        started_.push_back(p);
        startProbe(*p, markers_.path(), key_, mode, user);
        EXPECT_TRUE(p->waitForStarted(5000));
        return *p;
    }
    ProbeRun quickRun(User user = User::Self) { return quickProbe(markers_.path(), key_, user); }

    SharedMarkerDir markers_;
    const QString key_ = uniqueKey("Probe");
    std::vector<QProcess*> started_;
};

TEST_F(InstanceTest, SecondCopyShowsItsBoxAndExitsFirstUndisturbed) {
    QProcess& first = start("hold");
    ASSERT_TRUE(waitForLine(first, "ready", 20000));

    const ProbeRun second = quickRun();
    EXPECT_EQ(second.status, statusOf(-42));
    EXPECT_TRUE(second.out.contains("box Waring|The Other Instance is Running!")) << second.out.toStdString();

    // The first copy still runs and ends normally when asked.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.write("quit\n");
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    const ProbeRun after = quickRun();
    EXPECT_EQ(after.status, 0);
    EXPECT_FALSE(after.out.contains("box")) << after.out.toStdString();
}

TEST_F(InstanceTest, NewCopyStartsAfterTheFirstWasKilled) {
    QProcess& first = start("hold");
    ASSERT_TRUE(waitForLine(first, "ready", 20000));
    first.kill();  // SIGKILL: nothing of the tool runs on the way out
    ASSERT_TRUE(first.waitForFinished(5000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

    const ProbeRun next = quickRun();
    EXPECT_EQ(next.status, 0);
    EXPECT_FALSE(next.out.contains("box")) << next.out.toStdString();

    // And the guard still works after.
    QProcess& holder = start("hold");
    ASSERT_TRUE(waitForLine(holder, "ready", 20000));
    EXPECT_EQ(quickRun().status, statusOf(-42));
}

// The machine has one running copy, whoever started it: while a copy runs another user's copy is
// refused, and after any way out of it another user's copy starts.
TEST_F(InstanceTest, EveryWayOutLeavesTheMarkerFreeForAnotherUser) {
    noteWhenNoOtherUser();
    enum End { QuitLine, ExitLine, Signal };
    struct Case {
        const char* mode;
        End end;
        int signal;
    } cases[] = {{"hold", QuitLine, 0},    {"exit", ExitLine, 0},    {"hold", Signal, SIGTERM},
                 {"hold", Signal, SIGINT}, {"hold", Signal, SIGHUP}, {"hold", Signal, SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " end " << c.end << " signal " << c.signal);
        QProcess& holder = start(c.mode);
        ASSERT_TRUE(waitForLine(holder, "ready", 20000));
        const ProbeRun during = quickRun(User::Other);
        EXPECT_EQ(during.status, statusOf(-42)) << during.out.toStdString();
        EXPECT_TRUE(during.out.contains("box Waring|The Other Instance is Running!"))
            << during.out.toStdString();

        if (c.end == Signal) {
            ::kill(static_cast<pid_t>(holder.processId()), c.signal);
        } else {
            holder.write("quit\n");
            holder.closeWriteChannel();
        }
        ASSERT_TRUE(holder.waitForFinished(20000));
        if (c.end == Signal) {
            // The process ends as the signal ends it, so its parent sees how.
            EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(holder.exitCode(), c.signal);
        } else {
            EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
        }
        const ProbeRun after = quickRun(User::Other);
        EXPECT_EQ(after.status, 0) << after.out.toStdString();
    }
}

// Before any copy ran, another user put something under the marker's name in the shared folder that
// no copy can lock: a file only that user may read, or a FIFO. Copies still start, and still keep
// each other out.
TEST_F(InstanceTest, WhatAnotherUserPlantsUnderTheMarkersNameRefusesNoStart) {
    noteWhenNoOtherUser();
    const bool otherUser = canRunAsOtherUser();
    struct Case {
        const char* what;
        std::function<bool(const QByteArray& path)> plant;
    } cases[] = {
        {"a file only its owner reads",
         [otherUser](const QByteArray& path) {
             const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             // Without a second user this user plants it, and a mode of 0 keeps it out as well.
             const bool made = fd >= 0 && ::fchmod(fd, otherUser ? 0600 : 0) == 0;
             if (fd >= 0) ::close(fd);
             return made;
         }},
        {"a FIFO", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedMarkerDir markers;
        const QString key = uniqueKey("Planted");
        ASSERT_TRUE(c.plant(QFile::encodeName(markers.path() + "/MorvexRArez-" + key + ".lock")));

        QProcess holder;
        startProbe(holder, markers.path(), key, "hold", User::Other);
        ASSERT_TRUE(holder.waitForStarted(5000));
        EXPECT_TRUE(waitForLine(holder, "ready", 20000)) << holder.readAllStandardOutput().toStdString();

        const ProbeRun during = quickProbe(markers.path(), key, User::Other);
        EXPECT_EQ(during.status, statusOf(-42)) << during.out.toStdString();
        EXPECT_TRUE(during.out.contains("box Waring|The Other Instance is Running!"))
            << during.out.toStdString();

        holder.write("quit\n");
        holder.closeWriteChannel();
        EXPECT_TRUE(holder.waitForFinished(20000));
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished(5000);
        }
        EXPECT_EQ(holder.exitCode(), 0);
        const ProbeRun after = quickProbe(markers.path(), key, User::Other);
        EXPECT_EQ(after.status, 0) << after.out.toStdString();
    }
}

TEST(ProgramUnderXvfb, ReachesTheWindowWithTheCameraOpenAndClosesCleanly) {
    const QString driverDir = QFileInfo(SMOKE_DRIVER).absolutePath();
    QFile::remove(driverDir + "/log.txt");
    DriverRun run;
    if (!runDriverCleanly(SMOKE_DRIVER, uniqueKey("Smoke"), &run, DriverSetup(), "1280x1024x24")) return;
    const QString& out = run.out;
    EXPECT_TRUE(out.contains("ready 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("question Exit|Confirm the exit?")) << out.toStdString();

    QFile log(driverDir + "/log.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = log.readAll();
    EXPECT_TRUE(lines.contains("VEXA_N    1")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("VevozIziveruradEriviz::shutDown shutdownSDK  0")) << lines.toStdString();
}

// A laptop's screen, smaller than the form: the window opens at the screen's size and every shown
// widget, the start disc and the panel's groups down to their lower edge, stands on the screen.
TEST(ProgramUnderXvfb, OpensWhollyOnASmallScreen) {
    const struct {
        const char* screen;
        const char* window;
    } cases[] = {{"1366x768x24", "window 1217x768+0+0\n"}, {"1280x800x24", "window 1217x800+0+0\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        DriverRun run;
        if (!runDriverCleanly(SMOKE_DRIVER, uniqueKey("Small"), &run, DriverSetup(), c.screen)) return;
        EXPECT_TRUE(run.out.contains("ready 1")) << run.report();
        EXPECT_TRUE(run.out.contains(c.window)) << run.report();
        EXPECT_TRUE(run.out.contains("off screen: \n")) << run.report();
    }
}

}  // namespace
