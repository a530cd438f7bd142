// The dialog that runs the TFTP server while a network camera fetches its firmware: the server runs
// from its construction to its destruction, and it shows the served file name and progress.
#pragma once

#include <QDialog>
#include <thread>
#include <vector>

#include "TftpServerLoop.h"

namespace Ui {
class tftpServer;
}

class tftpServer : public QDialog {
    Q_OBJECT
public:
    explicit tftpServer(QWidget* parent = nullptr, const TftpConfig& config = TftpConfig());
    // Stops the server and waits for it.
    ~tftpServer() override;

    // Starts the server thread unless one was started already; returns 0.
    int startServer();

    Ui::tftpServer* form() const { return ui; }

private:
    Ui::tftpServer* ui;
    TftpConfig config_;
    std::vector<std::thread> threads_;
};
