// Reader of the per-model ini files: "[section]" lines and "key=value" lines, spaces removed,
// the first occurrence of a key in a section kept.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class IniFile {
public:
    // Longer lines are skipped with a log line; bytes past the file limit are not read.
    static constexpr std::size_t kMaxLineLength = 1024;
    static constexpr std::size_t kMaxFileBytes = 1u << 20;

    // True when the file could be opened (also when it holds nothing usable). Only regular
    // files open. Replaces whatever an earlier load read.
    bool load(const std::string& path);

    // The value text, or the empty text when the section or the key is missing.
    std::string get(const std::string& section, const std::string& key) const;
    bool hasSection(const std::string& section) const;

private:
    void parseLine(std::string& line, int lineNumber);

    std::map<std::string, std::map<std::string, std::string>> sections_;
    std::string current_;
    std::string fileName_;
    bool crlfSeen_ = false;
};
