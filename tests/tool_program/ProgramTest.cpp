// The tool as processes: the single-instance guard between real copies, and the whole program
// against a virtual camera and the real SDK under Xvfb.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include "DriverRun.h"
#include "support/TempDir.h"

namespace {

QString uniqueKey(const char* what) {
    return QString("Morvex%1-%2-%3").arg(what).arg(::getpid()).arg(QRandomGenerator::global()->generate());
}

// Exit status of a process that returned code from main.
int statusOf(int code) {
    return code & 0xFF;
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
        // Holders end normally so they leave no marker behind; SIGKILL only as the last resort.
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
    QProcess& start(const char* mode) {
        auto* p = new QProcess;
        started_.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt's offscreen platform leaks its screen when the application ends; "minimal" does not.
        env.insert("QT_QPA_PLATFORM", "minimal");
        p->setProcessEnvironment(env);
        p->start(INSTANCE_PROBE, {key_, mode});
        EXPECT_TRUE(p->waitForStarted(5000));
        return *p;
    }
    // A copy that quits at once: its exit status and what it printed.
    std::pair<int, QString> quickRun() {
        QProcess& p = start("quick");
        EXPECT_TRUE(p.waitForFinished(20000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString(p.readAllStandardOutput())};
    }

    const QString key_ = uniqueKey("Probe");
    std::vector<QProcess*> started_;
};

TEST_F(InstanceTest, SecondCopyShowsItsBoxAndExitsFirstUndisturbed) {
    QProcess& first = start("hold");
    ASSERT_TRUE(waitForLine(first, "ready", 20000));

    const auto [status, out] = quickRun();
    EXPECT_EQ(status, statusOf(-42));
    EXPECT_TRUE(out.contains("box Waring|The Other Instance is Running!")) << out.toStdString();

    // The first copy still runs and ends normally when asked.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.write("quit\n");
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    const auto [after, afterOut] = quickRun();
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(afterOut.contains("box")) << afterOut.toStdString();
}

TEST_F(InstanceTest, NewCopyStartsAfterTheFirstWasKilled) {
    QProcess& first = start("hold");
    ASSERT_TRUE(waitForLine(first, "ready", 20000));
    first.kill();  // SIGKILL: the marker is never detached
    ASSERT_TRUE(first.waitForFinished(5000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

    const auto [status, out] = quickRun();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(out.contains("box")) << out.toStdString();

    // And the guard still works after the stale marker was cleared.
    QProcess& holder = start("hold");
    ASSERT_TRUE(waitForLine(holder, "ready", 20000));
    EXPECT_EQ(quickRun().first, statusOf(-42));
}

// The files beside Qt's segment and semaphore of key: "qipc_..." in the temp folder, named after the
// key's letters and its SHA-1.
QStringList markerFiles(const QString& key) {
    const QString hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(QDir::tempPath()).entryList({"qipc_*" + hash}, QDir::Files | QDir::System);
}

// Another user of the machine could not use a semaphore this user left behind, and would be told
// that a copy runs: every way out removes the marker with its semaphore.
TEST_F(InstanceTest, EveryWayOutLeavesNoMarkerBehind) {
    enum End { QuitLine, ExitLine, Terminate, Interrupt };
    struct Case {
        const char* mode;
        End end;
    } cases[] = {{"hold", QuitLine}, {"exit", ExitLine}, {"hold", Terminate}, {"hold", Interrupt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        QProcess& holder = start(c.mode);
        ASSERT_TRUE(waitForLine(holder, "ready", 20000));
        EXPECT_FALSE(markerFiles(key_).isEmpty());
        if (c.end == Terminate || c.end == Interrupt) {
            ::kill(static_cast<pid_t>(holder.processId()), c.end == Terminate ? SIGTERM : SIGINT);
        } else {
            holder.write("quit\n");
            holder.closeWriteChannel();
        }
        ASSERT_TRUE(holder.waitForFinished(20000));
        if (c.end == Terminate || c.end == Interrupt) {
            EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);
        }
        EXPECT_TRUE(markerFiles(key_).isEmpty()) << markerFiles(key_).join(' ').toStdString();
        EXPECT_EQ(quickRun().first, 0);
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

}  // namespace
