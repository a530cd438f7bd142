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

#include "DriverRun.h"
#include "support/TempDir.h"

namespace {

TEST(PanelUnderXvfb, SettingsChangedOnThePanelReachTheCameraAndReadBack) {
    DriverRun run;
    if (!runDriverCleanly(PANEL_DRIVER, QString("MorvexPanel-%1").arg(::getpid()), &run)) return;
    const QString& out = run.out;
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
}

}  // namespace
