#include "ShellSeams.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "SingleApplication.h"

void ShellSeams::information(const QString& title, const QString& text) {
    QMessageBox::information(nullptr, title, text, QMessageBox::Yes, QMessageBox::Yes);
}

void ShellSeams::warning(const QString& title, const QString& text) {
    QMessageBox::warning(nullptr, title, text, QMessageBox::Yes, QMessageBox::Yes);
}

bool ShellSeams::question(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton) == QMessageBox::Yes;
}

void ShellSeams::exitProcess(int code) {
    // exit() skips main's stack, so the single-instance marker is released here.
    if (auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance()))
        app->releaseInstanceMarker();
    std::fflush(stdout);
    std::exit(code);
}

void ShellSeams::sleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

void ShellSeams::print(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

ShellSeams& defaultShellSeams() {
    // Never destroyed: the window may still use it while exit() runs the static destructors.
    static ShellSeams* const seams = new ShellSeams;
    return *seams;
}
