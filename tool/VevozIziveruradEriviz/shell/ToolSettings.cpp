/*
 * Reads each setting by opening RArez.ini beside the program anew through QSettings, so an edit to
 * the file shows at the next call. Every reader first checks that the file exists and returns its
 * built-in default without reading when it does not; otherwise a missing key gives the same
 * default. After the read, reportIfMalformed warns when Qt met a malformed line, once per file
 * contents, through a set of reported pairs and a mutex that every thread and every instance
 * share. diskFreeSpaceGiB stands apart and only queries the volume.
 */
#include "ToolSettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Qt reads what it can of an INI file with a malformed line, and says so only in the status (known
// after the first read). The user is told once per version of the file why settings are missing.
void reportIfMalformed(const QSettings& settings, const QString& file) {
    // The status is only meaningful after a value has been read, so every caller reads before
    // calling this.
    if (settings.status() != QSettings::FormatError) return;
    static std::mutex mutex;
    // Static, so the once-per-version rule holds across every ToolSettings instance and thread; an
    // entry is never removed.
    static std::set<std::pair<QString, QByteArray>> reported;
    // The contents name the version: an edit within one tick of the file clock is still a new one.
    QFile contents(file);
    // A file that cannot be read back is not reported.
    if (!contents.open(QIODevice::ReadOnly)) return;
    // Hashing the whole contents means any change in bytes is a new version, while breaking the
    // file again into the same bytes is not reported twice.
    const QByteArray digest = QCryptographicHash::hash(contents.readAll(), QCryptographicHash::Sha1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // insert fails for a pair already in the set, so only the first thread to see a version
        // warns.
        if (!reported.insert({file, digest}).second) return;
    }
    qWarning().noquote() << QString(
                                "ToolSettings::read %1 has a malformed line: the defaults are in use for "
                                "every setting it does not give")
                                .arg(file);
}

// Reads one key; a value that does not convert to a number reads as 0.
QVariant readKey(const QString& file, const QString& key, const QVariant& fallback) {
    // A fresh QSettings for each key: nothing is cached between calls.
    QSettings settings(file, QSettings::IniFormat);
    const QVariant value = settings.value(key, fallback);
    reportIfMalformed(settings, file);
    return value;
}

}  // namespace

// The folder is fixed at the first call; every later call returns the same object.
ToolSettings* ToolSettings::getInstance() {
    // Never destroyed: frame threads may still read settings while the process exits.
    static ToolSettings* const instance = new ToolSettings(QCoreApplication::applicationDirPath());
    return instance;
}

ToolSettings::ToolSettings(const QString& folder) : folder_(folder) {}

QString ToolSettings::filePath() const {
    return folder_ + "/RArez.ini";
}

float ToolSettings::readPointSize() const {
    if (!QFileInfo::exists(filePath())) return 1.5f;
    return readKey(filePath(), "pointsize", 1.5f).toFloat();
}

int ToolSettings::readSample() const {
    if (!QFileInfo::exists(filePath())) return 2;
    return readKey(filePath(), "sample", 2).toInt();
}

int ToolSettings::readSaveType() const {
    if (!QFileInfo::exists(filePath())) return 0;
    return readKey(filePath(), "savetype", 0).toInt();
}

int ToolSettings::readUserType() const {
    if (!QFileInfo::exists(filePath())) return 0;
    return readKey(filePath(), "usertype", 0).toInt();
}

int ToolSettings::readConfBit() const {
    if (!QFileInfo::exists(filePath())) return 4;
    return readKey(filePath(), "conf_bit", 4).toInt();
}

int ToolSettings::readConfType() const {
    if (!QFileInfo::exists(filePath())) return 0;
    return readKey(filePath(), "conf_type", 0).toInt();
}

QString ToolSettings::readVersion() const {
    if (!QFileInfo::exists(filePath())) return "0.0.0.0";
    return readKey(filePath(), "version", "0.0.0.0").toString();
}

RangeTableRecord ToolSettings::readRangeTable(int mode) const {
    if (!QFileInfo::exists(filePath())) return RangeTableRecord{2, 0, 1, 2, 1, 5, 1};
    // For example mode 2 reads t2_totalRange, t2_range1 and so on; 0, 3 or -1 all fall to the t3_
    // keys.
    const QString prefix = mode == 1 ? "t1_" : mode == 2 ? "t2_" : "t3_";
    QSettings settings(filePath(), QSettings::IniFormat);
    // Every key of the table defaults to 2 when absent, unlike the record returned without a file,
    // {2, 0, 1, 2, 1, 5, 1}.
    auto key = [&](const char* name) { return settings.value(prefix + name, 2).toInt(); };
    RangeTableRecord record{};
    record.totalRange = key("totalRange");
    record.range1 = key("range1");
    // The counts are narrowed to uint8_t, so a stored 300 reads as 44.
    record.range1Count = static_cast<uint8_t>(key("range1Count"));
    record.range2 = key("range2");
    record.range2Count = static_cast<uint8_t>(key("range2Count"));
    record.range3 = key("range3");
    record.range3Count = static_cast<uint8_t>(key("range3Count"));
    // Checked after all seven reads, once the status reflects the parse.
    reportIfMalformed(settings, filePath());
    return record;
}

void ToolSettings::readThresholds(int* t1Threshold1, int* t1Threshold2, int* t2Threshold1, int* t2Threshold2,
                                  int* t3Threshold1, int* t3Threshold2) const {
    if (!QFileInfo::exists(filePath())) return;
    // With the file present each of the six targets is written, taking its fixed default when its
    // key is missing.
    QSettings settings(filePath(), QSettings::IniFormat);
    *t1Threshold1 = settings.value("t1_threshold1", 1000).toInt();
    *t1Threshold2 = settings.value("t1_threshold2", 2500).toInt();
    *t2Threshold1 = settings.value("t2_threshold1", 1250).toInt();
    *t2Threshold2 = settings.value("t2_threshold2", 2500).toInt();
    *t3Threshold1 = settings.value("t3_threshold1", 1000).toInt();
    *t3Threshold2 = settings.value("t3_threshold2", 2500).toInt();
    reportIfMalformed(settings, filePath());
}

int64_t diskFreeSpaceGiB(const QString& path) {
    const QStorageInfo volume(path);
    // An unknown or unmounted path gives 0, the same as a full volume.
    if (!volume.isValid() || !volume.isReady()) return 0;
    const qint64 free = volume.bytesFree();
    // The shift floors to whole GiB: five GiB less one byte reads as 4.
    return free > 0 ? free >> 30 : 0;
}
