// What the recorders take from outside: the application folder, the clock, the free space of a
// volume and the low-disk warning. Tests replace any of them.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

struct RecorderEnvironment {
    // The folder that holds "Save"; the program's own folder when empty.
    QString appFolder;
    std::function<QDateTime()> now;
    // Free space of the volume holding the path, in whole GiB; 0 when unknown.
    std::function<int64_t(const QString&)> freeSpaceGiB;
    // Tells the user the disk runs low; called from the recorder's thread, must not block it.
    std::function<void()> warnLowDisk;

    // The running program's: its folder, the local time, the volume's free space and a warning box
    // shown by the GUI thread.
    static RecorderEnvironment program();
    // Fills what was left empty with the program's.
    RecorderEnvironment completed() const;
};

// Free space below this many GiB stops a recording.
constexpr int64_t kRecorderMinFreeGiB = 2;

// Creates folder, missing parts first, splitting it at "//"; a part that cannot be made is logged as
// "creat file error" and the walk goes on.
void makeRecorderFolder(const QString& folder);
