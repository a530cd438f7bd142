// The tool's log: the line format as a table, the dropped texts, roll-over at 10 MiB (the log is
// emptied also when its copy cannot be written), and many threads logging at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <thread>
#include <vector>

#include "ToolLog.h"
#include "support/TempDir.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing log compares equal to an
// empty one.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

TEST(ToolLogFormat, LineTable) {
    // 45 ms prints as .045. The weekday name comes from the system locale, so the expected text
    // matches on any language.
    const QDateTime when(QDate(2026, 12, 13), QTime(1, 2, 3, 45));
    const QString day = QLocale::system().toString(when.date(), "ddd");
    const QString time = "(2026-12-13 01:02:03.045 " + day + ")";
    const struct {
        QtMsgType type;
        const char* file;
        int line;
        const char* text;
        QString expected;
    } cases[] = {
        {QtDebugMsg, nullptr, 0, "version  2.3.8.3", time + " Debug: File:() Line:(0) version  2.3.8.3"},
        {QtWarningMsg, nullptr, 0, "w", time + " Warning: File:() Line:(0) w"},
        {QtCriticalMsg, nullptr, 0, "c", time + " Critical: File:() Line:(0) c"},
        {QtFatalMsg, nullptr, 0, "f", time + " Fatal: File:() Line:(0) f"},
        {QtInfoMsg, nullptr, 0, "i", time + "  File:() Line:(0) i"},
        {QtWarningMsg, "qwidget.cpp", 1234, "from Qt",
         time + " Warning: File:(qwidget.cpp) Line:(1234) from Qt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLogLine(c.type, c.file, c.line, c.text, when), c.expected);
}

// A text is dropped when it contains one of the listed phrases anywhere, compared
// case-sensitively; an empty text is kept.
TEST(ToolLogFormat, DroppedTexts) {
    const struct {
        const char* text;
        bool dropped;
    } cases[] = {
        {"Unknown property min-weidth", true},
        {"QSS: Unknown property min-weidth here", true},
        {"content-type missing in HTTP POST, defaulting", true},
        {"QPainter: the source rect is not contained by the pixmap's rectangle", true},
        {"unknown property min-weidth", false},  // compared case-sensitively
        {"Unknown property min-width", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDroppedLogMessage(c.text), c.dropped) << c.text;
}

class ToolLogFile : public ::testing::Test {
protected:
    QString path(const char* name) const { return QString::fromStdString(dir_.path()) + "/" + name; }
    TempDir dir_;
};

// Three messages, one of them dropped, give two lines. Each ends with CR LF, so the split yields
// the two lines plus an empty string after the last one, hence three parts.
TEST_F(ToolLogFile, HandlerWritesOneCrLfLinePerMessageAndSkipsDroppedOnes) {
    ToolLog log(path("log.txt"), path("log_00.txt"));
    const QMessageLogContext none;
    log.handle(QtDebugMsg, none, "first");
    log.handle(QtWarningMsg, none, "x Unknown property min-weidth y");
    log.handle(QtInfoMsg, none, "second");
    const QString text = readAll(path("log.txt"));
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[0].endsWith(" Debug: File:() Line:(0) first"));
    EXPECT_TRUE(
        lines[1].contains(QRegularExpression(R"(^\(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S+\)  File)")));
    EXPECT_EQ(lines[2], "");
}

TEST_F(ToolLogFile, RollsOverAtTheLimitKeepingTheOldLines) {
    // The size is checked before each line is written. With 999 bytes written, "below" does not
    // roll over, and the file grows to 999 + 7 = 1006 bytes. The next append moves all 1006 bytes
    // to the copy and starts the log with that line alone.
    const qint64 limit = 1000;
    ToolLog log(path("log.txt"), path("log_00.txt"), limit);
    {
        QFile f(path("log.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(limit - 1, 'a'));
    }
    log.append("below");  // 999 bytes before this line: no roll-over
    EXPECT_FALSE(QFile::exists(path("log_00.txt")));
    const qint64 full = QFileInfo(path("log.txt")).size();
    ASSERT_GE(full, limit);

    log.append("after");
    EXPECT_EQ(QFileInfo(path("log_00.txt")).size(), full);
    EXPECT_TRUE(readAll(path("log_00.txt")).endsWith("below\r\n"));
    EXPECT_EQ(readAll(path("log.txt")), "after\r\n");
}

TEST_F(ToolLogFile, RealLimitIsTenMebibytes) {
    ToolLog log(path("log.txt"), path("log_00.txt"));
    {
        QFile f(path("log.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A log already exactly at the limit, 10 × 1024 × 1024 = 10485760 bytes, rolls over on the
        // next line.
        f.resize(ToolLog::kRollOverBytes);
    }
    log.append("new");
    EXPECT_EQ(QFileInfo(path("log_00.txt")).size(), 10485760);
    EXPECT_EQ(readAll(path("log.txt")), "new\r\n");
}

TEST_F(ToolLogFile, EmptiesTheLogEvenWhenItsCopyCannotBeWritten) {
    // The copy's folder does not exist: the copy fails, and the log still starts again.
    ToolLog log(path("log.txt"), path("missing/log_00.txt"), 10);
    log.append("0123456789");
    log.append("next");
    EXPECT_EQ(readAll(path("log.txt")), "next\r\n");
    EXPECT_FALSE(QFile::exists(path("missing/log_00.txt")));
}

TEST_F(ToolLogFile, UnwritableLogLosesTheLineQuietly) {
    // With the log's folder missing, append returns without creating the file.
    ToolLog log(path("missing/log.txt"), path("log_00.txt"));
    log.append("lost");
    EXPECT_FALSE(QFile::exists(path("missing/log.txt")));
}

// Eight threads log kLines each; returns the lines of the log and its copy.
QStringList logFromEightThreads(ToolLog& log, int lines, const QString& logPath, const QString& copyPath) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&log, t, lines] {
            const QMessageLogContext none;
            for (int i = 0; i < lines; ++i)
                log.handle(QtDebugMsg, none,
                           QString("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, 'x')));
        });
    }
    for (auto& th : threads)
        th.join();
    // The copy is read first and the log second, so the text follows writing order. A missing copy
    // reads as empty. The split leaves an empty entry after the final CR LF.
    QStringList all = (readAll(copyPath) + readAll(logPath)).split("\r\n");
    all.removeLast();  // after the last CR LF
    return all;
}

// Anchored at both ends, so an interleaved or cut line fails to match. It captures the thread
// number and the line number.
const QRegularExpression kWholeLine(R"(^\(.+\) Debug: File:\(\) Line:\(0\) thread (\d) line (\d+) x{40}$)");

TEST_F(ToolLogFile, EightThreadsLogEveryLineWhole) {
    ToolLog log(path("log.txt"), path("log_00.txt"));
    constexpr int kLines = 400;
    const QStringList lines = logFromEightThreads(log, kLines, path("log.txt"), path("log_00.txt"));
    // 8 × 400 = 3200 lines stay far below the 10 MiB limit, so every line is still in the log or
    // its copy.
    ASSERT_EQ(lines.size(), 8 * kLines);
    int next[8] = {};
    for (const QString& line : lines) {
        const auto m = kWholeLine.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Each thread's lines arrive in its own order.
        const int t = m.captured(1).toInt();
        // next[t] holds the line number expected next from thread t.
        EXPECT_EQ(m.captured(2).toInt(), next[t]++);
    }
}

TEST_F(ToolLogFile, EightThreadsAcrossRollOversKeepWholeLines) {
    // A 16 KiB limit with 1600 lines forces roll-overs while threads write. Only the lines'
    // wholeness is checked, not their count.
    ToolLog log(path("log.txt"), path("log_00.txt"), 16 * 1024);
    const QStringList lines = logFromEightThreads(log, 200, path("log.txt"), path("log_00.txt"));
    EXPECT_TRUE(QFile::exists(path("log_00.txt")));
    // The log may pass the limit by less than 200 bytes, about one line's worth.
    EXPECT_LT(QFileInfo(path("log.txt")).size(), 16 * 1024 + 200);
    for (const QString& line : lines)
        ASSERT_TRUE(kWholeLine.match(line).hasMatch()) << line.toStdString();
}

}  // namespace
