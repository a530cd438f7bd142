/*
 * Writes the input bytes as the tool's ini file in a fresh temporary folder, then reads every key
 * through the tool's settings reader, discarding the results.
 */
#include <cstdio>
#include <filesystem>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "ToolSettings.h"

namespace morvexfuzz {

// The tool's "RArez.ini", every key read as the tool reads it at start-up.
int toolIni(const uint8_t* data, std::size_t size) {
    // A new folder for each input, so one input's file never meets the next; an empty path ends
    // the run unread.
    TempFolder folder;
    if (folder.path().empty()) return 0;
    std::FILE* f = std::fopen((std::filesystem::path(folder.path()) / "RArez.ini").c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const ToolSettings settings(QString::fromStdString(folder.path()));
    settings.readPointSize();
    settings.readSample();
    settings.readSaveType();
    settings.readUserType();
    settings.readConfBit();
    settings.readConfType();
    settings.readVersion();
    for (int mode : {1, 2, 3})
        settings.readRangeTable(mode);
    // Zeroed so each threshold starts from 0 before the reader fills it.
    int t[6] = {};
    settings.readThresholds(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    return 0;
}

}  // namespace morvexfuzz
