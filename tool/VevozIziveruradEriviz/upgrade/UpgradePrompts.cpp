/*
 * Gives the default prompts through Qt's standard message boxes and file dialog.
 * defaultUpgradePrompts returns one function-local static object, created on first use and shared
 * by every caller.
 */
#include "UpgradePrompts.h"

#include <QFileDialog>
#include <QMessageBox>

void UpgradePrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

bool UpgradePrompts::question(QWidget* parent, const QString& title, const QString& text) {
    // Any result other than the Yes button returns false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton) == QMessageBox::Yes;
}

QString UpgradePrompts::openFile(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

UpgradePrompts& defaultUpgradePrompts() {
    static UpgradePrompts prompts;
    return prompts;
}
