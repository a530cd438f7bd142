// The whole tool (shell, the parts of this build, the real SDK) against a network camera: once the
// start button is released it writes the upgrade flag from the panel, which runs the TFTP server
// dialog while the camera fetches its image; the dialog is closed once it shows the whole file.
// Usage: tool_upgrade_flag_driver <instance key> <TFTP port> <served folder>
#include <arpa/inet.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "DriverSupport.h"
#include "VevozIziveruradEriviz.h"
#include "controlWidget.h"
#include "tftpServer.h"
#include "ui_tftpServer.h"

namespace {

// Watches the TFTP dialog as a person would and closes it once the transfer is complete, or after
// 90 s (a loaded machine with sanitizers is slow).
void closeTheDialogWhenDone(ShellSeams& seams) {
    auto* watch = new QTimer(qApp);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(watch, &QTimer::timeout, [watch, clock, &seams] {
        auto* dialog = qobject_cast<tftpServer*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        const int progress = dialog->form()->progressBar->value();
        if (progress < 100 && clock.elapsed() < 90000) return;
        seams.print(QString("tftp %1 %2\n").arg(dialog->form()->lineEdit->text()).arg(progress));
        watch->stop();
        watch->deleteLater();
        dialog->form()->pushButtonClose->click();
    });
    watch->start(20);
}

void drive(VevozIziveruradEriviz* w, ShellSeams& seams, const TftpConfig& config) {
    if (auto* start = w->findChild<QPushButton*>("pushButton")) start->click();
    auto* panel = w->findChild<controlWidget*>();
    auto* items = w->findChild<QComboBox*>("comboBox_deviceInfo");
    auto* text = w->findChild<QTextEdit*>("paramsTextEdit");
    auto* write = w->findChild<QPushButton*>("pushButton_deviceInfo_Write");
    if (panel && items && text && write) {
        panel->setTftpConfig(config);
        items->setCurrentIndex(0);
        text->setPlainText("127.0.0.1");
        seams.print(QString("write enabled %1\n").arg(write->isEnabled()));
        closeTheDialogWhenDone(seams);
        write->click();  // returns once the dialog has closed and its server stopped
        seams.print("written\n");
    }
    w->close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    TftpConfig config;
    config.port = static_cast<uint16_t>(QString::fromLocal8Bit(argv[2]).toUInt());
    config.bindAddress = INADDR_LOOPBACK;
    config.folder = argv[3];
    AnsweringSeams seams;
    return runDrivenTool(argc, argv, seams, [&seams, config](VevozIziveruradEriviz* w) { drive(w, seams, config); });
}
