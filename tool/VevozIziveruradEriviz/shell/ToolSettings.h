// Start-up choices of the tool from "RArez.ini" beside the program. The file is only read, and read
// again on every call; a missing file or key gives the fixed defaults.
#pragma once

#include <QString>
#include <cstdint>

#include "morvex_api.h"

// One multi-range table of the settings file, sent unchanged with MxSetWDROutputMode.
using RangeTableRecord = MxWDROutputMode;

class ToolSettings {
public:
    // The instance over the program's own folder.
    static ToolSettings* getInstance();
    // An instance over another folder (tests, other tools).
    explicit ToolSettings(const QString& folder);

    float readPointSize() const;
    int readSample() const;
    int readSaveType() const;
    int readUserType() const;
    int readConfBit() const;
    int readConfType() const;
    QString readVersion() const;
    // mode 1 reads the t1_ keys, 2 the t2_ keys, any other value the t3_ keys.
    RangeTableRecord readRangeTable(int mode) const;
    // Without the file the six targets keep what the caller put there.
    void readThresholds(int* t1Threshold1, int* t1Threshold2, int* t2Threshold1, int* t2Threshold2,
                        int* t3Threshold1, int* t3Threshold2) const;

    QString filePath() const;

private:
    QString folder_;
};

// Free bytes of the volume that holds path, in whole GiB; 0 when the query fails.
int64_t diskFreeSpaceGiB(const QString& path);
