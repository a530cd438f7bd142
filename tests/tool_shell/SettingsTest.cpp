// "RArez.ini" as a table of files: no file, partial keys, the three range-table prefixes, counts
// above 255, thresholds untouched or defaulted; and the free space of a folder.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "ToolSettings.h"
#include "support/TempDir.h"

namespace {

// Each test gets its own temporary folder. writeIni replaces RArez.ini with the given text, since
// WriteOnly truncates. settings() builds a fresh ToolSettings on each call, so every read sees the
// file as it is at that moment.
class SettingsTest : public ::testing::Test {
protected:
    QString folder() const { return QString::fromStdString(dir_.path()); }
    void writeIni(const char* text) {
        QFile f(folder() + "/RArez.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ToolSettings settings() const { return ToolSettings(folder()); }

    TempDir dir_;
};

struct RangeCase {
    const char* name;
    const char* ini;  // nullptr: no file
    int mode;
    RangeTableRecord expected;
};

// Compares the two records byte for byte, so all seven fields must match at once.
bool same(const RangeTableRecord& a, const RangeTableRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Prints the fields in the same order as the braces of each case's expected record, so a failure
// lines up with its table row.
std::string show(const RangeTableRecord& r) {
    return std::to_string(r.totalRange) + "," + std::to_string(r.range1) + "," +
           std::to_string(r.range1Count) + "," + std::to_string(r.range2) + "," +
           std::to_string(r.range2Count) + "," + std::to_string(r.range3) + "," +
           std::to_string(r.range3Count);
}

TEST_F(SettingsTest, RangeTables) {
    const char* full =
        "t1_totalRange=3\nt1_range1=0\nt1_range1Count=1\nt1_range2=1\nt1_range2Count=2\nt1_range3=2\n"
        "t1_range3Count=3\n"
        "t2_totalRange=2\nt2_range1=3\nt2_range1Count=4\nt2_range2=4\nt2_range2Count=5\nt2_range3=5\n"
        "t2_range3Count=6\n"
        "t3_totalRange=3\nt3_range1=6\nt3_range1Count=7\nt3_range2=7\nt3_range2Count=8\nt3_range3=8\n"
        "t3_range3Count=9\n";
    // A missing file gives {2,0,1,2,1,5,1} for any mode. Once the file exists, a missing key reads
    // as 2: only t1_totalRange=3 gives 3 there and 2 elsewhere for mode 1, and all 2s for mode 2,
    // which reads t2 keys. Modes 0 and 7 read t3 as mode 3 does. Counts keep their low byte: 300
    // becomes 300-256 = 44 and 256 becomes 0. Text such as abc reads as 0.
    const RangeCase cases[] = {
        {"no file, mode 1", nullptr, 1, {2, 0, 1, 2, 1, 5, 1}},
        {"no file, mode 3", nullptr, 3, {2, 0, 1, 2, 1, 5, 1}},
        {"only t1_totalRange, mode 1", "t1_totalRange=3\n", 1, {3, 2, 2, 2, 2, 2, 2}},
        {"only t1_totalRange, mode 2", "t1_totalRange=3\n", 2, {2, 2, 2, 2, 2, 2, 2}},
        {"prefix t1", full, 1, {3, 0, 1, 1, 2, 2, 3}},
        {"prefix t2", full, 2, {2, 3, 4, 4, 5, 5, 6}},
        {"prefix t3", full, 3, {3, 6, 7, 7, 8, 8, 9}},
        {"mode 0 reads t3", full, 0, {3, 6, 7, 7, 8, 8, 9}},
        {"mode 7 reads t3", full, 7, {3, 6, 7, 7, 8, 8, 9}},
        {"count 300 keeps its low byte",
         "t1_range1Count=300\nt1_range3Count=256\n",
         1,
         {2, 2, 44, 2, 2, 2, 0}},
        {"text reads as 0", "t2_range2=abc\n", 2, {2, 2, 2, 0, 2, 2, 2}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps one case's file from leaking into the next; a case with no
        // text then tests the no-file path.
        QFile::remove(folder() + "/RArez.ini");
        if (c.ini) writeIni(c.ini);
        const RangeTableRecord got = settings().readRangeTable(c.mode);
        EXPECT_TRUE(same(got, c.expected)) << show(got) << " expected " << show(c.expected);
    }
}

TEST_F(SettingsTest, ScalarKeys) {
    struct Case {
        const char* name;
        const char* ini;
        float pointSize;
        int sample, saveType, userType, confBit, confType;
        const char* version;
    };
    // An empty file gives the same defaults as no file. Keys count at top level or under
    // [General], but not under another section. The version comes back as written, so 1.2 is not
    // padded to four parts.
    const Case cases[] = {
        {"no file", nullptr, 1.5f, 2, 0, 0, 4, 0, "0.0.0.0"},
        {"empty file", "", 1.5f, 2, 0, 0, 4, 0, "0.0.0.0"},
        {"partial", "sample=4\nversion=9.8.7.6\n", 1.5f, 4, 0, 0, 4, 0, "9.8.7.6"},
        {"all", "pointsize=2.25\nsample=3\nsavetype=3\nusertype=173\nconf_bit=6\nconf_type=1\nversion=1.2\n",
         2.25f, 3, 3, 173, 6, 1, "1.2"},
        {"under the general section", "[General]\nsample=5\n", 1.5f, 5, 0, 0, 4, 0, "0.0.0.0"},
        {"in another section", "[Other]\nsample=5\n", 1.5f, 2, 0, 0, 4, 0, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder() + "/RArez.ini");
        if (c.ini) writeIni(c.ini);
        const ToolSettings s = settings();
        EXPECT_FLOAT_EQ(s.readPointSize(), c.pointSize);
        EXPECT_EQ(s.readSample(), c.sample);
        EXPECT_EQ(s.readSaveType(), c.saveType);
        EXPECT_EQ(s.readUserType(), c.userType);
        EXPECT_EQ(s.readConfBit(), c.confBit);
        EXPECT_EQ(s.readConfType(), c.confType);
        EXPECT_EQ(s.readVersion(), QString(c.version));
    }
}

// Without the file, the six outputs keep the caller's sentinels. With a file but no keys, they
// take the defaults 1000, 2500, 1250, 2500, 1000, 2500. t2_threshold1 lands in the third output
// and t3_threshold2 in the sixth, so the outputs run as table 1, 2, 3, each with threshold1 then
// threshold2.
TEST_F(SettingsTest, ThresholdsUntouchedWithoutTheFileDefaultedWithoutKeys) {
    int t[6] = {-1, -2, -3, -4, -5, -6};
    settings().readThresholds(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    EXPECT_EQ(std::vector<int>(t, t + 6), (std::vector<int>{-1, -2, -3, -4, -5, -6}));

    writeIni("sample=2\n");
    settings().readThresholds(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    EXPECT_EQ(std::vector<int>(t, t + 6), (std::vector<int>{1000, 2500, 1250, 2500, 1000, 2500}));

    writeIni("t2_threshold1=1300\nt3_threshold2=4000\n");
    settings().readThresholds(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    EXPECT_EQ(std::vector<int>(t, t + 6), (std::vector<int>{1000, 2500, 1300, 2500, 1000, 4000}));
}

// Whole GiB free on the volume of folder, all free blocks counted (not only the caller's share).
int64_t statvfsFreeGiB(const QString& folder) {
    struct statvfs volume {};
    if (::statvfs(folder.toLocal8Bit().constData(), &volume) != 0) return -1;
    // For example, 3,000,000 free blocks of 4096 bytes is 12,288,000,000 bytes; shifting right by
    // 30 gives 11 whole GiB. A failed statvfs gives -1 instead.
    return static_cast<int64_t>((static_cast<unsigned long long>(volume.f_bfree) * volume.f_frsize) >> 30);
}

TEST_F(SettingsTest, FreeSpace) {
    // A path that does not exist and an empty path both give 0, not a negative value.
    EXPECT_EQ(diskFreeSpaceGiB(folder() + "/no/such/folder"), 0);
    EXPECT_EQ(diskFreeSpaceGiB(QString()), 0);
    // The temporary folder's volume as the system counts it; others may write meanwhile, so the
    // answer lies between a count before and one after.
    for (const QString& path : {folder(), folder() + "/RArez.ini"}) {
        SCOPED_TRACE(path.toStdString());
        // Rewriting the file means the second path names an existing file, which is measured on
        // its folder's volume.
        writeIni("sample=2\n");
        const int64_t before = statvfsFreeGiB(folder());
        const int64_t got = diskFreeSpaceGiB(path);
        const int64_t after = statvfsFreeGiB(folder());
        // Requires both reference counts to have succeeded, so the bounds that follow mean
        // something.
        ASSERT_GE(std::min(before, after), 0);
        EXPECT_GE(got, std::min(before, after));
        EXPECT_LE(got, std::max(before, after));
    }
}

// Kept global because the message handler is a plain function with no context to carry a list.
QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages << text;
}

// A settings file with a malformed line is named in the log, once, whatever is read from it.
TEST_F(SettingsTest, AMalformedFileIsReportedOnce) {
    struct Case {
        const char* name;
        const char* ini;
        int reports;
    } cases[] = {
        {"valid", "sample=4\n[General]\nversion=1.2.3.4\n", 0},
        {"a line that is no setting", "sample=4\nnot a setting\n", 1},
        {"an unclosed section", "[General\nsample=4\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder() + "/RArez.ini");
        writeIni(c.ini);
        g_messages.clear();
        // The handler is swapped in only around the construction and the reads. It is restored
        // before asserting, so later messages reach the previous handler. Reads of four kinds
        // after one construction must still yield a single report.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        const ToolSettings s = settings();
        s.readSample();
        s.readVersion();
        s.readRangeTable(1);
        int t[6] = {};
        s.readThresholds(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
        qInstallMessageHandler(previous);
        ASSERT_EQ(g_messages.size(), c.reports) << g_messages.join('\n').toStdString();
        if (c.reports) {
            // The report must name the file's full path.
            EXPECT_TRUE(g_messages[0].contains(folder() + "/RArez.ini")) << g_messages[0].toStdString();
            EXPECT_TRUE(g_messages[0].contains("malformed line: the defaults are in use"))
                << g_messages[0].toStdString();
        }
    }
}

}  // namespace
