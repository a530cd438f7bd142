/*
 * Path helpers that treat '\' and '/' alike: they find a base name or directory, join and
 * normalize paths, resolve relative paths against an absolute base, and locate the
 * application-data and Config folders.
 */
#include "PathTools.h"

#include "LogCustom.h"
#include "host/AppPaths.h"

namespace {
bool isSeparator(char c) {
    return c == '\\' || c == '/';
}
}  // namespace

const char* fileBaseName(const char* path) {
    if (path == nullptr) return "";
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        // "a/b\c.cpp" gives "c.cpp"; a text with no separator is returned whole.
        if (isSeparator(*p)) base = p + 1;
    }
    return base;
}

std::string GetAppDataDirectory() {
    const std::string root = host::applicationDataFolder();
    // An empty result means there is no usable folder: either the host gave none or creating the
    // subfolder failed.
    if (root.empty()) return {};
    const std::string folder = root + "/Morvex";
    const int rc = host::createFolder(folder);
    if (rc != 0) {
        MX_LOG("CreateDirectory %s failed errorcode:%d !\n", folder.c_str(), rc);
        return {};
    }
    return folder;
}

std::string getModulePath() {
    std::string path = host::moduleFileName();
    if (path.empty()) {
        std::fprintf(stderr, "GetModuleHandle returned %d\n", -1);
        return {};
    }
    if (path.size() > 260) path.resize(260);
    return path;
}

std::string getDirectory(const std::string& path) {
    const auto pos = path.find_last_of("\\/");
    // A path without a separator is returned unchanged, not as an empty directory.
    if (pos == std::string::npos) return path;
    return path.substr(0, pos);
}

bool isAbsolutePath(const std::string& path) {
    if (path.empty()) return false;
    // A colon anywhere, as in a drive letter, or a leading separator counts as absolute.
    return path.find(':') != std::string::npos || isSeparator(path[0]);
}

std::string unifySeparators(const std::string& path, char separator) {
    std::string out = path;
    for (char& c : out) {
        if (isSeparator(c)) c = separator;
    }
    return out;
}

std::string joinPath(const std::string& base, const std::string& relative, char separator) {
    std::string b = base;
    if (!b.empty() && isSeparator(b.back())) b.pop_back();
    return b + separator + relative;
}

std::string normalizePath(const std::string& path, char separator) {
    std::string p = unifySeparators(path, separator);
    const std::string sepDotSep{separator, '.', separator};
    if (p.size() > 3) {
        // Searching again from pos after each replacement also catches runs such as /././.
        for (auto pos = p.find(sepDotSep); pos != std::string::npos; pos = p.find(sepDotSep, pos)) {
            p.replace(pos, 3, 1, separator);
        }
    }
    if (p.size() > 2) {
        if (p[p.size() - 2] == separator && p.back() == '.') p.pop_back();
        if (p[0] == '.' && p[1] == separator) p.erase(0, 2);
    }
    // Remove "<segment>/.." pairs, restarting from the left after each removal.
    for (bool removed = true; removed;) {
        removed = false;
        // "/a/./b/../c" has already become "/a/b/../c". Here i stops at 4 and prev is 2, so
        // erasing five characters from 2 leaves "/a/c".
        for (std::size_t i = 0; i + 2 < p.size(); ++i) {
            if (p[i] != separator || p[i + 1] != '.' || p[i + 2] != '.') continue;
            if (i + 3 < p.size() && p[i + 3] != separator) continue;
            if (i == 0) return {};  // the path begins with separator, dot, dot
            const auto prev = p.rfind(separator, i - 1);
            const std::size_t from = (prev == std::string::npos) ? 0 : prev;
            p.erase(from, i + 3 - from);
            removed = true;
            break;
        }
    }
    return p;
}

std::string resolvePath(const std::string& path, const std::string& base) {
    // An absolute path is returned as given, without normalizing. A relative one is joined to an
    // absolute base with '/'; otherwise the result is empty.
    if (!path.empty() && isAbsolutePath(path)) return path;
    if (!base.empty() && isAbsolutePath(base)) {
        const std::string joined = joinPath(base, path, '/');
        if (isAbsolutePath(joined)) return normalizePath(joined, '/');
    }
    return {};
}

std::string getConfigDirectory() {
    // With the library in /opt/lib, this joins to "/opt/lib/./Config/", which normalizes to
    // "/opt/lib/Config/".
    return resolvePath("./Config/", getDirectory(getModulePath()));
}
