// scripts/start-tool as a newcomer runs it: no XDG_RUNTIME_DIR, no display, Ctrl-C in its terminal.
// The terminal's Ctrl-C goes to the script's whole process group; the tool must close its cameras
// before the display and the camera the script started go, and nothing may be left running.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <map>

#include "DriverRun.h"
#include "PrivateTool.h"
#include "support/TempDir.h"

namespace {

// The processes whose parent is pid, by name.
std::map<pid_t, QString> childrenOf(pid_t pid) {
    std::map<pid_t, QString> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t child = static_cast<pid_t>(entry.toInt(&number));
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read from its closing bracket.
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (close < 0 || rest.size() < 2 || rest[1].toInt() != pid) continue;
        children[child] = QString(text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1));
    }
    return children;
}

bool running(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

TEST(StartScriptTest, CtrlCClosesTheToolFirstAndLeavesNothingRunning) {
    app();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("setsid").isEmpty())
        GTEST_SKIP() << "Xvfb or setsid is not installed";
    // Without XDG_RUNTIME_DIR the script and the SDK both take this bus folder.
    const QString bus = QString("/tmp/morvex-usb-%1").arg(::getuid());
    if (!QDir(bus).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty())
        GTEST_SKIP() << "a camera is attached to " << bus.toStdString() << " already";
    TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    ASSERT_TRUE(QDir().mkpath(root + "/bin") && QDir().mkpath(root + "/data"));
    PrivateTool tool(root + "/bin");
    tool.linkProgram(VCAM_PROGRAM);

    QProcessEnvironment env = toolEnvironment(root, false);
    for (const char* name : {"MORVEX_USB_BUS", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("LD_LIBRARY_PATH", tool.libraryDir());
    QProcess script;
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    // A session of its own: the script leads its process group, as a shell's foreground job does.
    script.start("setsid", {START_TOOL_SCRIPT, tool.dir()});
    ASSERT_TRUE(script.waitForStarted(5000));
    const pid_t scriptPid = static_cast<pid_t>(script.processId());
    QByteArray out;
    bool toolRuns = false;
    waitFor(
        [&] {
            script.waitForReadyRead(1);
            out += script.readAll();
            toolRuns = tool.log().contains("MyThread::run");
            return toolRuns || script.state() == QProcess::NotRunning;
        },
        90000);
    const std::map<pid_t, QString> started = childrenOf(scriptPid);
    if (toolRuns) {
        // Ctrl-C: the terminal signals the foreground process group.
        ::kill(-scriptPid, SIGINT);
    }
    const bool ended = script.waitForFinished(30000);
    if (!ended) {
        ::kill(-scriptPid, SIGKILL);
        script.waitForFinished(5000);
    }
    out += script.readAll();
    for (const auto& [pid, name] : started) {
        if (running(pid)) ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(toolRuns) << out.toStdString() << tool.log().toStdString();
    ASSERT_TRUE(ended) << "the script still ran 30 s after Ctrl-C\n" << out.toStdString();

    EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(script.exitCode(), 130) << out.toStdString();
    EXPECT_TRUE(out.contains("no display here")) << out.toStdString();
    EXPECT_FALSE(out.contains("unbound variable")) << out.toStdString();
    const QString log = tool.log();
    // The tool ended in order, with the display still there: cameras closed, the SDK shut down.
    EXPECT_TRUE(log.contains("SingleApplication signal 2 ends the tool")) << log.toStdString();
    EXPECT_TRUE(log.contains("VevozIziveruradEriviz::shutDown shutdownSDK  0")) << log.toStdString();
    EXPECT_FALSE(log.contains("SingleApplication exit")) << log.toStdString();
    // The camera, the display and the tool: each started, each gone.
    QStringList names;
    for (const auto& [pid, name] : started) {
        names << name;
        EXPECT_FALSE(running(pid)) << name.toStdString() << " " << pid << " is still running";
    }
    for (const char* name : {"morvex-vcam", "Xvfb", "MorvexRArez"})
        EXPECT_TRUE(names.contains(name)) << name << " was not started: " << names.join(' ').toStdString();
}

}  // namespace
