// What the TFTP server's threads report to the GUI: the served file name and the progress. One
// process-wide notifier, built before main runs, so it belongs to the main thread and its signals
// reach GUI receivers queued.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>

class tftpNotify : public QObject {
    Q_OBJECT
public:
    void notifyFileName(const char* name);
    void notifyProgress(int progress);

signals:
    void sigFileName(QString filename);
    void sigProgress(int progress);
};

extern tftpNotify g_tftpNotify;

// The server loop runs while this is set; the TFTP dialog sets and clears it.
extern std::atomic<bool> g_tftpRunning;
