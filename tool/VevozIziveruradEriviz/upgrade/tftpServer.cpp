/*
 * Runs the TFTP server for the firmware dialog on a std::thread that calls tftpServerLoop with a
 * copy of the configuration. g_tftpRunning lets it start and tells it to stop. The shared
 * g_tftpNotify feeds the served file name and progress to the form's widgets.
 */
#include "tftpServer.h"

#include <QDebug>
#include <system_error>

#include "TftpNotify.h"
#include "ui_tftpServer.h"

tftpServer::tftpServer(QWidget* parent, const TftpConfig& config)
    : QDialog(parent), ui(new Ui::tftpServer), config_(config) {
    ui->setupUi(this);
    setAttribute(Qt::WA_ShowModal, true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->pushButton_start, &QPushButton::clicked, this, &tftpServer::startServer);
    connect(&g_tftpNotify, &tftpNotify::sigFileName, ui->lineEdit, &QLineEdit::setText);
    connect(&g_tftpNotify, &tftpNotify::sigProgress, ui->progressBar, &QProgressBar::setValue);
    startServer();
}

tftpServer::~tftpServer() {
    // Clearing the flag lets the loop notice within its poll wait, and join then waits for the
    // thread to end.
    g_tftpRunning = false;
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
    delete ui;
}

int tftpServer::startServer() {
    // A second call finds the thread already there and returns.
    if (!threads_.empty()) return 0;
    g_tftpRunning = true;
    try {
        threads_.emplace_back([config = config_] { tftpServerLoop(config); });
    } catch (const std::system_error& e) {
        // No thread, no server: the Start button may try again.
        g_tftpRunning = false;
        qWarning() << "tftpServer::startServer" << e.what();
    }
    return 0;
}
