// Runs one of the tool's drivers on a virtual X display (xvfb-exec) against a virtual camera on a
// private bus, with the real SDK, and collects what it printed.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <functional>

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
    QString cameraOut;  // what the virtual camera printed
    std::string report() const { return out.toStdString() + err.toStdString(); }
};

// The camera a driver runs against: by default a USB camera on a private bus, with network
// discovery off so that no other test's network camera is counted.
struct DriverSetup {
    QStringList cameraArgs;  // more options of morvex-vcam
    QStringList driverArgs;  // after the instance key
    // A network camera (on the fixed loopback ports): wait for it to serve, keep discovery on.
    bool networkCamera = false;
};

// Polls condition every 50 ms for up to timeoutMs; whether it held.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) return true;
        QThread::msleep(50);
    }
    return condition();
}

inline bool haveXvfb() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

// Starts morvex-vcam on bus and waits until it has attached there (a USB camera) or serves (a network
// camera); what it printed is added to cameraOut. False, with the camera stopped, when it did not.
inline bool startVirtualCamera(QProcess& camera, const QProcessEnvironment& env, const QString& bus,
                               const DriverSetup& setup, QString* cameraOut) {
    camera.setProcessEnvironment(env);
    camera.start(VCAM_PROGRAM, QStringList({"--bus", bus}) + setup.cameraArgs);
    if (!camera.waitForStarted(5000)) return false;
    bool attached = false;
    for (int i = 0; i < 200 && !attached; ++i) {
        if (setup.networkCamera) {
            camera.waitForReadyRead(25);
            *cameraOut += camera.readAllStandardOutput();
            attached = cameraOut->contains(" serving session ");
        } else {
            attached = !QDir(bus).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty();
            if (!attached) QThread::msleep(25);
        }
    }
    if (!attached) {
        camera.kill();
        camera.waitForFinished(5000);
    }
    return attached;
}

inline void stopVirtualCamera(QProcess& camera, QString* cameraOut) {
    camera.terminate();
    if (!camera.waitForFinished(5000)) camera.kill();
    *cameraOut += camera.readAllStandardOutput();
}

// The environment of a tool run in the folder root: a private bus, data folder and marker folder.
inline QProcessEnvironment toolEnvironment(const QString& root, bool networkDiscovery) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORVEX_USB_BUS", root + "/bus");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("MORVEX_INSTANCE_DIR", root);
    env.insert("MORVEX_NETWORK_DISCOVERY", networkDiscovery ? "1" : "0");
    return env;
}

// A fatal failure (camera not started or not attached) ends the calling test: check
// HasFatalFailure() after the call.
inline void runDriverUnderXvfb(const QString& driver, const QString& key, const QString& screen,
                               DriverRun* run, const DriverSetup& setup = DriverSetup()) {
    app();
    TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const QString bus = root + "/bus";
    ASSERT_TRUE(QDir().mkpath(bus));
    ASSERT_TRUE(QDir().mkpath(root + "/data"));
    QProcessEnvironment env = toolEnvironment(root, setup.networkCamera);

    QProcess camera;
    if (!startVirtualCamera(camera, env, bus, setup, &run->cameraOut))
        FAIL() << "the virtual camera did not attach";

    QProcess tool;
    env.insert("QT_QPA_PLATFORM", "xcb");
    tool.setProcessEnvironment(env);
    tool.start(XVFB_EXEC, QStringList({"-s", "-screen 0 " + screen, driver, key}) + setup.driverArgs);
    const bool started = tool.waitForStarted(5000);
    run->finished = started && tool.waitForFinished(240000);
    if (started && !run->finished) tool.kill();
    stopVirtualCamera(camera, &run->cameraOut);
    ASSERT_TRUE(started);
    run->exitCode = tool.exitCode();
    run->out = tool.readAllStandardOutput();
    run->err = tool.readAllStandardError();
}

// Runs driver under Xvfb and checks what every clean run of a driver shows: it finished with exit
// status 0, its last line is "exit 0", and no sanitizer spoke. False when the test ends here
// (Xvfb missing: skipped; the run did not finish or could not start).
inline bool runDriverCleanly(const QString& driver, const QString& key, DriverRun* run,
                             const DriverSetup& setup = DriverSetup(),
                             const QString& screen = "1600x1000x24") {
    if (!haveXvfb()) {
        [] { GTEST_SKIP() << "Xvfb is not installed"; }();
        return false;
    }
    runDriverUnderXvfb(driver, key, screen, run, setup);
    if (::testing::Test::HasFatalFailure()) return false;
    EXPECT_TRUE(run->finished) << run->report();
    if (!run->finished) return false;
    EXPECT_EQ(run->exitCode, 0) << run->report();
    EXPECT_TRUE(run->out.endsWith("exit 0\n")) << run->report();
    EXPECT_FALSE(run->err.contains("Sanitizer")) << run->err.toStdString();
    EXPECT_FALSE(run->err.contains("runtime error")) << run->err.toStdString();
    return true;
}
