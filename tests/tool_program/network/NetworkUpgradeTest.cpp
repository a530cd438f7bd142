// The network upgrade end to end under Xvfb: the tool's panel sets a network camera's upgrade flag
// through the real SDK, the camera fetches its image from the tool's TFTP server over loopback, and
// the image that arrived is the one served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QRegExp>

#include "DriverRun.h"
#include "net/TftpFetcher.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

namespace {

TEST(NetworkUpgradeUnderXvfb, TheCameraFetchesTheServedImageWhileTheDialogIsOpen) {
    TempDir served;
    QByteArray image(20000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31 + 7);
    {
        QFile file(QString::fromStdString(served.path() + "/update.img"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(image), image.size());
    }
    const QString port = QString::number(freeLoopbackPort());
    DriverSetup setup;
    setup.networkCamera = true;
    // A slow stream leaves the machine to the upgrade.
    setup.cameraArgs =
        QStringList({"--model", "VEXA_P", "--serial", "NETUPG01", "--fps", "5", "--tftp-port", port});
    setup.driverArgs = QStringList({port, QString::fromStdString(served.path())});
    DriverRun run;
    if (!runDriverCleanly(UPGRADE_FLAG_DRIVER, QString("MorvexUpgradeFlag-%1").arg(::getpid()), &run, setup))
        return;
    EXPECT_TRUE(run.out.contains("write enabled 1\n")) << run.report();
    EXPECT_TRUE(run.out.contains("tftp update.img 100\nwritten\n")) << run.report();
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.constData());
    const QString fetched = QString("VEXA_P NETUPG01 fetched update.img from 127.0.0.1: 20000 bytes, crc32 %1\n")
                                .arg(vcam::Crc32(bytes, std::size_t(image.size())), 8, 16, QChar('0'));
    EXPECT_TRUE(run.cameraOut.contains(fetched)) << run.cameraOut.toStdString();
}

}  // namespace
