/*
 * Builds the hooks the recorders use. program() wires them to the running application, completed()
 * fills only the empty ones from program(), and makeRecorderFolder creates a path one level at a
 * time.
 */
#include "RecorderEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <QMetaObject>
#include <QStringList>

#include "ToolSettings.h"

RecorderEnvironment RecorderEnvironment::program() {
    RecorderEnvironment env;
    env.appFolder = QCoreApplication::applicationDirPath();
    env.now = [] { return QDateTime::currentDateTime(); };
    env.freeSpaceGiB = [](const QString& path) { return diskFreeSpaceGiB(path); };
    env.warnLowDisk = [] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        // Queued onto the application object, so the box is built in the GUI thread and the
        // recorder's thread returns at once; WA_DeleteOnClose frees the box when it closes.
        QMetaObject::invokeMethod(
            app,
            [] {
                auto* box = new QMessageBox(QMessageBox::Warning, "Information", "Insufficient disk space",
                                            QMessageBox::Yes);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->show();
            },
            Qt::QueuedConnection);
    };
    return env;
}

RecorderEnvironment RecorderEnvironment::completed() const {
    RecorderEnvironment env = *this;
    const RecorderEnvironment fallback = program();
    if (env.appFolder.isEmpty()) env.appFolder = fallback.appFolder;
    if (!env.now) env.now = fallback.now;
    if (!env.freeSpaceGiB) env.freeSpaceGiB = fallback.freeSpaceGiB;
    if (!env.warnLowDisk) env.warnLowDisk = fallback.warnLowDisk;
    return env;
}

void makeRecorderFolder(const QString& folder) {
    QDir dir;
    if (dir.exists(folder)) return;
    // For example, "C:/app//Save//Image" splits into "C:/app", "Save" and "Image"; each longer
    // prefix is tested and made in turn, and the first part is never created.
    const QStringList parts = folder.split("//");
    QString prefix = parts.value(0);
    for (int i = 1; i < parts.size(); ++i) {
        prefix += "//" + parts[i];
        if (!dir.exists(prefix) && !dir.mkdir(prefix)) qDebug() << "creat file error";
    }
}
