// The tool's log: every Qt message of every thread becomes one line of "log.txt" beside the program,
// rolled over into "log_00.txt" (relative to the working directory) at 10 MiB.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <mutex>

// True for the three Qt messages the log leaves out.
bool isDroppedLogMessage(const QString& text);

// "(time) level File:(file) Line:(line) text"; an info message has an empty level.
QString formatLogLine(QtMsgType type, const char* file, int line, const QString& text, const QDateTime& when);

// One log file and its roll-over copy, written under one lock, opened and closed for every line.
class ToolLog {
public:
    static constexpr qint64 kRollOverBytes = 10 * 1024 * 1024;

    ToolLog(const QString& logPath, const QString& backupPath, qint64 rollOverBytes = kRollOverBytes);

    // What the message handler does for one message.
    void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    // Appends one line (CR LF added), rolling the file over first when it has reached the limit.
    void append(const QString& line);

private:
    void writeLine(const QString& line);  // under the lock
    void rollOverIfFull(qint64 size);

    const QString logPath_;
    const QString backupPath_;
    const qint64 rollOverBytes_;
    std::mutex mutex_;
};

// The process's message handler: "log.txt" in the program's folder. Install it once the application
// object exists. Its log lives until the process ends, so threads may log during exit.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
