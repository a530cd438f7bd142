#include "AppPaths.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace host {

std::string applicationDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share";
    return {};
}

namespace {
// The file mapped at this address, as the kernel names it (absolute); empty when not found.
std::string mappedFileAt(uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) != 2) continue;
        if (address < from || address >= to) continue;
        const auto slash = line.find('/');
        return slash == std::string::npos ? std::string() : line.substr(slash);
    }
    return {};
}
}  // namespace

std::string moduleFileName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleFileName), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string name = info.dli_fname;
    if (!name.empty() && name[0] == '/') return name;
    // Loaded through a relative path ("./libmorvex_api.so"): the name is relative to the working
    // folder of the moment of loading, which may have changed since; the mapping knows the file.
    std::string mapped = mappedFileAt(reinterpret_cast<uintptr_t>(&moduleFileName));
    if (!mapped.empty()) return mapped;
    char resolved[PATH_MAX] = {};
    if (::realpath(name.c_str(), resolved) != nullptr) return resolved;
    return {};
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int createFolder(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (folderExists(path)) return 0;
    // Create the parents first, as the shell folders are not guaranteed to exist.
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const int rc = createFolder(path.substr(0, slash));
        if (rc != 0) return rc;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    return 0;
}

void debugOutput(const char* text) {
    static const bool enabled = [] {
        const char* v = std::getenv("MORVEX_DEBUG_OUTPUT");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    if (enabled) std::fputs(text, stderr);
}

}  // namespace host
