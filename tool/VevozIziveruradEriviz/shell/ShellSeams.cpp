/*
 * Implements each seam for the real program. Information and warning boxes have no parent window;
 * the question box takes the given one. The process end and the interruptible wait go through
 * SingleApplication, and the remaining seams use standard output and the primary screen.
 */
#include "ShellSeams.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>

#include "SingleApplication.h"

void ShellSeams::information(const QString& title, const QString& text) {
    QMessageBox::information(nullptr, title, text, QMessageBox::Yes, QMessageBox::Yes);
}

void ShellSeams::warning(const QString& title, const QString& text) {
    QMessageBox::warning(nullptr, title, text, QMessageBox::Yes, QMessageBox::Yes);
}

bool ShellSeams::question(QWidget* parent, const QString& title, const QString& text) {
    // Any answer but Yes, closing the box included, gives false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton) == QMessageBox::Yes;
}

void ShellSeams::exitProcess(int code) {
    SingleApplication::endProcess(code);
}

void ShellSeams::sleepMs(int ms) {
    SingleApplication::waitForEndSignal(ms);
}

bool ShellSeams::endRequested() {
    return SingleApplication::endSignal() != 0;
}

void ShellSeams::print(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // Flushed at once so the text shows even when output goes to a pipe.
    std::fflush(stdout);
}

QRect ShellSeams::availableScreenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

ShellSeams& defaultShellSeams() {
    // Never destroyed: the window may still use it while exit() runs the static destructors.
    static ShellSeams* const seams = new ShellSeams;
    return *seams;
}
