/*
 * Forwards the TFTP server's reports as signals; names are read as Latin-1.
 */
#include "TftpNotify.h"

tftpNotify g_tftpNotify;
std::atomic<bool> g_tftpRunning{false};

void tftpNotify::notifyFileName(const char* name) {
    emit sigFileName(QString::fromLatin1(name));
}

void tftpNotify::notifyProgress(int progress) {
    emit sigProgress(progress);
}
