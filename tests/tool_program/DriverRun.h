// Runs one of the tool's drivers on a virtual X display (xvfb-run) against a virtual camera on a
// private bus, with the real SDK, and collects what it printed.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include "support/TempDir.h"

// The program tests share one application object; whichever test runs first makes it.
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "tool_program_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *a;
}

struct DriverRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    std::string report() const { return out.toStdString() + err.toStdString(); }
};

inline bool haveXvfbRun() { return !QStandardPaths::findExecutable("xvfb-run").isEmpty(); }

// A fatal failure (camera not started or not attached) ends the calling test: check
// HasFatalFailure() after the call.
inline void runDriverUnderXvfb(const QString& driver, const QString& key, const QString& screen,
                               DriverRun* run) {
    app();
    TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const QString bus = root + "/bus";
    ASSERT_TRUE(QDir().mkpath(bus));
    ASSERT_TRUE(QDir().mkpath(root + "/data"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORVEX_USB_BUS", bus);
    env.insert("XDG_DATA_HOME", root + "/data");

    QProcess camera;
    camera.setProcessEnvironment(env);
    camera.start(VCAM_PROGRAM, {"--bus", bus});
    ASSERT_TRUE(camera.waitForStarted(5000));
    bool attached = false;
    for (int i = 0; i < 200 && !attached; ++i) {
        attached = !QDir(bus).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty();
        if (!attached) QThread::msleep(25);
    }
    if (!attached) {
        camera.kill();
        camera.waitForFinished(5000);
        FAIL() << "the virtual camera did not attach";
    }

    QProcess tool;
    env.insert("QT_QPA_PLATFORM", "xcb");
    tool.setProcessEnvironment(env);
    tool.start(QStandardPaths::findExecutable("xvfb-run"), {"-a", "-s", "-screen 0 " + screen, driver, key});
    const bool started = tool.waitForStarted(5000);
    run->finished = started && tool.waitForFinished(120000);
    if (started && !run->finished) tool.kill();
    camera.terminate();
    if (!camera.waitForFinished(5000)) camera.kill();
    ASSERT_TRUE(started);
    run->exitCode = tool.exitCode();
    run->out = tool.readAllStandardOutput();
    run->err = tool.readAllStandardError();
}
