// Copies of the tool's instance probe started by this user or by another user of the machine, with
// the single-instance marker in a folder shared as /tmp is (world-writable, sticky).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <cstdio>

#include "DriverRun.h"
#include "support/TempDir.h"

// Another user's copy runs as nobody through setpriv, which only root may do. Elsewhere it runs as
// this user, and the tests that need a second user say so.
inline bool canRunAsOtherUser() {
    return ::geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty();
}

inline void noteWhenNoOtherUser() {
    if (!canRunAsOtherUser())
        std::printf("note: not root or no setpriv; the other user's copy runs as this user\n");
}

// A marker folder like /tmp: every user may create files in it, and only remove their own.
class SharedMarkerDir {
public:
    SharedMarkerDir() { ::chmod(dir_.path().c_str(), 01777); }
    QString path() const { return QString::fromStdString(dir_.path()); }

private:
    TempDir dir_;
};

enum class User { Self, Other };

// tool_instance_probe <key> <mode> with its marker in markerDir, under a umask of 077 (a careful
// user's session): the marker must still let the next user in.
inline void startProbe(QProcess& p, const QString& markerDir, const QString& key, const char* mode,
                       User user) {
    app();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform leaks its screen when the application ends; "minimal" does not.
    env.insert("QT_QPA_PLATFORM", "minimal");
    env.insert("MORVEX_INSTANCE_DIR", markerDir);
    // A marker of the user's own, where one stands in, lands beside the shared one, in the test's folder.
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    QStringList command = {"/bin/sh", "-c", "umask 077; exec \"$0\" \"$@\"", INSTANCE_PROBE, key, mode};
    if (user == User::Other && canRunAsOtherUser())
        command =
            QStringList({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}) + command;
    p.start(command.takeFirst(), command);
}

// Exit status of a process that returned code from main.
inline int statusOf(int code) {
    return code & 0xFF;
}

struct ProbeRun {
    int status = -1;  // -1: it crashed or did not end
    QString out;
};

// A copy that quits as soon as its window shows.
inline ProbeRun quickProbe(const QString& markerDir, const QString& key, User user) {
    QProcess p;
    startProbe(p, markerDir, key, "quick", user);
    ProbeRun run;
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit) run.status = p.exitCode();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.out = p.readAllStandardOutput();
    return run;
}
