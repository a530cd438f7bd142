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

#include "DriverRun.h"
#include "support/TempDir.h"

namespace {

TEST(RecordingUnderXvfb, SaveSwitchesWriteImagesAndAVideoFromTheCamera) {
    DriverRun run;
    if (!runDriverCleanly(RECORD_DRIVER, QString("MorvexRecord-%1").arg(::getpid()), &run)) return;
    const QString& out = run.out;
    EXPECT_TRUE(out.contains("switches 1\n")) << out.toStdString();
    const QStringList lines = out.split('\n');
    const QStringList images = lines.filter(QRegExp("^depth images "));
    ASSERT_EQ(images.size(), 1) << out.toStdString();
    EXPECT_GT(images[0].section(' ', 2, 2).toInt(), 0) << out.toStdString();
    const QStringList videos = lines.filter(QRegExp("^depth video frames "));
    ASSERT_EQ(videos.size(), 1) << out.toStdString();
    EXPECT_GT(videos[0].section(' ', 3, 3).toInt(), 0) << out.toStdString();
    EXPECT_FALSE(videos[0].endsWith("size 0x0")) << out.toStdString();
}

}  // namespace
