#include "ToolLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

bool isDroppedLogMessage(const QString& text) {
    static const char* const dropped[] = {
        "Unknown property min-weidth",
        "content-type missing in HTTP POST",
        "the source rect is not contained by the pixmap's rectangle",
    };
    for (const char* d : dropped)
        if (text.contains(QLatin1String(d), Qt::CaseSensitive)) return true;
    return false;
}

QString formatLogLine(QtMsgType type, const char* file, int line, const QString& text,
                      const QDateTime& when) {
    QString level;
    switch (type) {
        case QtDebugMsg:
            level = "Debug:";
            break;
        case QtWarningMsg:
            level = "Warning:";
            break;
        case QtCriticalMsg:
            level = "Critical:";
            break;
        case QtFatalMsg:
            level = "Fatal:";
            break;
        default:
            break;
    }
    const QString location =
        QString("File:(%1) Line:(%2)").arg(QString::fromUtf8(file ? file : "")).arg(line);
    const QString time = QString("(%1)").arg(when.toString("yyyy-MM-dd hh:mm:ss.zzz ddd"));
    return QString("%1 %2 %3 %4").arg(time, level, location, text);
}

ToolLog::ToolLog(const QString& logPath, const QString& backupPath, qint64 rollOverBytes)
    : logPath_(logPath), backupPath_(backupPath), rollOverBytes_(rollOverBytes) {}

void ToolLog::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (isDroppedLogMessage(text)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The time is read and formatted under the lock: Qt's first local-time conversions, raced by
    // several threads, can give an invalid time and an empty time text.
    writeLine(formatLogLine(type, context.file, context.line, text, QDateTime::currentDateTime()));
}

void ToolLog::append(const QString& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLine(line);
}

void ToolLog::writeLine(const QString& line) {
    rollOverIfFull(QFileInfo(logPath_).size());
    QFile file(logPath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    QTextStream out(&file);
    out << line << "\r\n";
    out.flush();
    file.close();
}

void ToolLog::rollOverIfFull(qint64 size) {
    if (size < rollOverBytes_) return;
    QFile::remove(backupPath_);
    // A copy that cannot be written loses the old lines: the log never grows past its limit.
    QFile::copy(logPath_, backupPath_);
    QFile::resize(logPath_, 0);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (isDroppedLogMessage(text)) return;
    // Never destroyed: frame and worker threads may still log while the process exits.
    static ToolLog* const log =
        new ToolLog(QCoreApplication::applicationDirPath() + "/log.txt", "log_00.txt");
    log->handle(type, context, text);
}
