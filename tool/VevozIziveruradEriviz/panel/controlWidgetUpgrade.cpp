// The device-information items and the USB upgrade button.
#include <QTextCodec>
#include <cstring>

#include "Cam_Control_Single.h"
#include "PanelSeams.h"
#include "ToolState.h"
#include "UpdateDesc.h"
#include "controlWidget.h"
#include "tftpServer.h"
#include "ui_controlWidget.h"

// The combo box index chooses which identity item is read through m_identityCalls. The returned
// text replaces the whole edit contents.
void controlWidget::on_pushButton_deviceInfo_Read_clicked() {
    ui->paramsTextEdit->setPlainText(
        readIdentityItem(m_identityCalls, ui->comboBox_deviceInfo->currentIndex()));
}

void controlWidget::on_pushButton_deviceInfo_Write_clicked() {
    // toLatin1 turns characters that Latin-1 cannot hold into '?', so those are written as '?'
    // bytes.
    const QByteArray bytes = ui->paramsTextEdit->toPlainText().toLatin1();
    // The camera fetches its image while the dialog is open; destroying it stops the server.
    writeIdentityItem(m_identityCalls, ui->comboBox_deviceInfo->currentIndex(), bytes,
                      [this](const std::function<void()>& write) {
                          tftpServer dialog(nullptr, m_tftpConfig);
                          write();
                          m_seams.execDialog(dialog);
                      });
}

void controlWidget::on_pushButton_upgrade_clicked() {
    // The upgrade is refused while m_updateDesc reports that upgrade mode has already been
    // entered.
    if (m_updateDesc->isUpgradeModeEntered()) {
        m_seams.information(
            "Warning",
            "The current device can not enter into upgraded mode. Please reconnect the camera and "
            "reopen MorvexRArez, then try again.");
        return;
    }
    // If the GB18030 codec is not available, the prompts fall back to a Latin-1 decoding of the
    // same bytes.
    QTextCodec* codec = QTextCodec::codecForName("GB18030");
    auto text = [codec](const char* s) { return codec ? codec->toUnicode(s) : QString::fromLatin1(s); };
    if (!m_seams.question(
            this, text("Upgrade"),
            text("This will make the camera enter into upgraded mode, are you sure to upgrade?")))
        return;

    // The buffer is one byte larger than the size passed and starts zeroed, so a reply filling all
    // kIdentityTextBytes still ends in a zero. strnlen caps the length at that size.
    char buffer[kIdentityTextBytes + 1] = {};
    Cam_Control_Single::getInstance()->getFlashType(camIndex(), buffer, kIdentityTextBytes);
    const QString flashType =
        upgradeFlashType(QString::fromLatin1(buffer, static_cast<int>(strnlen(buffer, kIdentityTextBytes))));
    m_updateDesc->setFlashType(flashType);

    const QString folder = m_seams.appDir() + "//Upgrade";
    const QString loader = findUpgradeFile(folder, "*.bin", flashType);
    const QString image = findUpgradeFile(folder, "*.img", flashType);
    if (!loader.isEmpty()) m_updateDesc->setLoaderPath(loader);
    if (!image.isEmpty()) m_updateDesc->setFirmwarePath(image);
    // Each path is set only for a file that was found. If neither file is found, the method
    // returns before the device is switched into upgrade mode.
    if (loader.isEmpty() && image.isEmpty()) return;

    // A nonzero result aborts before the signal, the state change and the dialog. On success the
    // state becomes 1, and there is a 100 ms pause before the dialog runs modally.
    if (enterUpgradeMode(*Cam_Control_Single::getInstance(), camIndex()) != 0) return;
    emit sigUpgrade();
    g_upgradeState = 1;
    m_seams.sleepMs(100);
    m_seams.execDialog(*m_updateDesc);
}
