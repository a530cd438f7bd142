// The tool's program in a folder of a test's own, so that its log and settings are the test's; its
// libraries and Config stay beside the build's program.
#pragma once

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

class PrivateTool {
public:
    explicit PrivateTool(const QString& dir) : dir_(dir) {
        linkProgram(TOOL_PROGRAM);
        QFile::copy(libraryDir() + "/RArez.ini", dir_ + "/RArez.ini");
    }
    // Another built program beside the tool (a hard link, else a copy).
    void linkProgram(const QString& built) {
        const QString absolute = QFileInfo(built).absoluteFilePath();
        const QString to = dir_ + "/" + QFileInfo(built).fileName();
        const QByteArray fromName = QFile::encodeName(absolute), toName = QFile::encodeName(to);
        if (::link(fromName.constData(), toName.constData()) != 0) QFile::copy(absolute, to);
    }
    const QString& dir() const { return dir_; }
    QString program() const { return dir_ + "/MorvexRArez"; }
    QString libraryDir() const { return QFileInfo(TOOL_PROGRAM).absolutePath(); }
    QString log() const {
        QFile file(dir_ + "/log.txt");
        return file.open(QIODevice::ReadOnly) ? QString(file.readAll()) : QString();
    }

private:
    QString dir_;
};
