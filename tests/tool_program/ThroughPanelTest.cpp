// The tool end to end through its parameter panel, under Xvfb against a virtual camera and the
// real SDK: the start button is released once the panel is filled, settings changed on the panel
// reach the camera and read back, and the tool closes cleanly.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "support/TempDir.h"

namespace {

// The program tests share one application object; whichever test runs first makes it.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "tool_program_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *a;
}

TEST(PanelUnderXvfb, SettingsChangedOnThePanelReachTheCameraAndReadBack) {
    app();
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";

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
    ASSERT_TRUE(attached) << "the virtual camera did not attach";

    QProcess tool;
    env.insert("QT_QPA_PLATFORM", "xcb");
    tool.setProcessEnvironment(env);
    const QString key = QString("MorvexPanel-%1").arg(::getpid());
    tool.start(xvfbRun, {"-a", "-s", "-screen 0 1600x1000x24", PANEL_DRIVER, key});
    ASSERT_TRUE(tool.waitForStarted(5000));
    const bool finished = tool.waitForFinished(120000);
    if (!finished) tool.kill();
    camera.terminate();
    if (!camera.waitForFinished(5000)) camera.kill();

    const QString out = tool.readAllStandardOutput();
    const QString err = tool.readAllStandardError();
    ASSERT_TRUE(finished) << out.toStdString() << err.toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("start enabled 1\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("panel enabled 1\n")) << out.toStdString();
    const QStringList lines = out.split('\n');
    const QStringList threshold = lines.filter(QRegExp("^threshold "));
    ASSERT_EQ(threshold.size(), 1) << out.toStdString();
    EXPECT_EQ(threshold[0].section(' ', 1, 1), threshold[0].section(' ', 2, 2)) << out.toStdString();
    const QStringList range = lines.filter(QRegExp("^range "));
    ASSERT_EQ(range.size(), 1) << out.toStdString();
    EXPECT_EQ(range[0].section(' ', 1, 1), range[0].section(' ', 2, 2)) << out.toStdString();
    EXPECT_NE(range[0].section(' ', 1, 1), range[0].section(' ', 3, 3)) << out.toStdString();
    EXPECT_TRUE(out.contains("question Exit|Confirm the exit?")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("exit 0\n")) << out.toStdString();
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
    EXPECT_FALSE(err.contains("runtime error")) << err.toStdString();
}

}  // namespace
