// The tool recording end to end under Xvfb: the panel's Save Image and Save Video switches write
// files from a virtual camera's stream through the real SDK, and switching them off completes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegExp>
#include <QStandardPaths>
#include <QThread>

#include "support/TempDir.h"

namespace {

TEST(RecordingUnderXvfb, SaveSwitchesWriteImagesAndAVideoFromTheCamera) {
    static int argc = 1;
    static char name[] = "tool_program_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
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
    const QString key = QString("MorvexRecord-%1").arg(::getpid());
    tool.start(xvfbRun, {"-a", "-s", "-screen 0 1600x1000x24", RECORD_DRIVER, key});
    ASSERT_TRUE(tool.waitForStarted(5000));
    const bool finished = tool.waitForFinished(120000);
    if (!finished) tool.kill();
    camera.terminate();
    if (!camera.waitForFinished(5000)) camera.kill();

    const QString out = tool.readAllStandardOutput();
    const QString err = tool.readAllStandardError();
    ASSERT_TRUE(finished) << out.toStdString() << err.toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("switches 1\n")) << out.toStdString();
    const QStringList lines = out.split('\n');
    const QStringList images = lines.filter(QRegExp("^depth images "));
    ASSERT_EQ(images.size(), 1) << out.toStdString();
    EXPECT_GT(images[0].section(' ', 2, 2).toInt(), 0) << out.toStdString();
    const QStringList videos = lines.filter(QRegExp("^depth video frames "));
    ASSERT_EQ(videos.size(), 1) << out.toStdString();
    EXPECT_GT(videos[0].section(' ', 3, 3).toInt(), 0) << out.toStdString();
    EXPECT_FALSE(videos[0].endsWith("size 0x0")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("exit 0\n")) << out.toStdString();
    EXPECT_FALSE(err.contains("Sanitizer")) << err.toStdString();
    EXPECT_FALSE(err.contains("runtime error")) << err.toStdString();
}

}  // namespace
