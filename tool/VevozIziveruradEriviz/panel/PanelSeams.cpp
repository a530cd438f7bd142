/*
 * Default seams: each method hands straight to Qt, for message boxes, the application folder, the
 * current time, a blocking sleep on the calling thread and modal dialog runs.
 */
#include "PanelSeams.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>

void PanelSeams::warning(const QString& title, const QString& text) {
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void PanelSeams::information(const QString& title, const QString& text) {
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool PanelSeams::question(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString PanelSeams::appDir() const {
    return QCoreApplication::applicationDirPath();
}

QDateTime PanelSeams::now() const {
    return QDateTime::currentDateTime();
}

void PanelSeams::sleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

int PanelSeams::execDialog(QDialog& dialog) {
    return dialog.exec();
}

// A function-local static, built on the first call and shared by every caller for the program's
// life.
PanelSeams& defaultPanelSeams() {
    static PanelSeams seams;
    return seams;
}
