/*
 * Writes the input over the one ini file Config looks for under VEXA_N in a temp folder kept for
 * the whole run. It reads that file once as a bare IniFile, then through Config for sessions 0 and
 * 1, checking that the output-mode and range values fit within the longest line.
 */
#include <unistd.h>

#include <cstdio>
#include <string>

#include "FuzzEntries.h"
#include "morvex_api.h"
#include "pipeline/Config.h"
#include "pipeline/ConfigIniFile.h"
#include "support/TempDir.h"

namespace morvexfuzz {

// The bytes as the ini file of a model, read by the configuration of both sessions.
int iniFile(const uint8_t* data, std::size_t size) {
    static TempDir dir;
    // Made once, so every input overwrites the same file and Config finds it under the name it
    // asks for.
    static const std::string path = dir.path() + "/" + Config::fileName(VEXA_N);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    IniFile ini;
    ini.load(path);
    ini.get("settings", "DeviceType");
    ini.hasSection("session1");

    Config config(dir.path());
    for (int session : {0, 1}) {
        const ConfigRecord record = config.ReadIni(VEXA_N, session);
        (void)record;
        ConfigFilterParams filter{};
        config.getFilterParams(filter);
        check(config.getValidOutMode().size() <= IniFile::kMaxLineLength, "a value within its line");
        check(config.getValidRange().size() <= IniFile::kMaxLineLength, "a value within its line");
    }
    return 0;
}

}  // namespace morvexfuzz
