/*
 * Parses an ini file into sections, each a map of keys to values. load() cuts the bytes into lines
 * at '\n' and feeds them in file order to parseLine(), which carries the current section from one
 * line to the next in current_. get() and hasSection() then answer from the maps alone.
 */
#include "ConfigIniFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "device/LogCustom.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Removes only ' ' characters, inside the text too: "Valid Range = 1, 2" yields key "ValidRange"
// and value "1,2"; tabs stay.
void removeSpaces(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
}

}  // namespace

bool IniFile::load(const std::string& path) {
    // State is cleared before any check, so a failed load leaves nothing from an earlier file.
    sections_.clear();
    current_.clear();
    crlfSeen_ = false;
    fileName_ = fileBaseName(path.c_str());

    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        MX_LOG("cannot open %s\n", path.c_str());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        MX_LOG("%s is not a file\n", path.c_str());
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        MX_LOG("cannot open %s\n", path.c_str());
        return false;
    }

    std::string line;
    line.reserve(kMaxLineLength + 1);
    bool tooLong = false;
    int lineNumber = 1;
    std::size_t total = 0;
    // The loop leaves only through the break below, so a last line without '\n', or one cut short
    // by the size limit, is still parsed.
    for (int c = std::fgetc(file.get());; c = std::fgetc(file.get())) {
        // total counts real bytes only; byte 1048577 is turned into EOF, ending the read there.
        if (c != EOF && ++total > kMaxFileBytes) {
            MX_LOG("%s is larger than %zu bytes; the rest is ignored\n", fileName_.c_str(), kMaxFileBytes);
            c = EOF;
        }
        if (c == EOF || c == '\n') {
            if (tooLong) {
                MX_LOG("%s line %d is longer than %zu characters; ignored\n", fileName_.c_str(), lineNumber,
                       kMaxLineLength);
            } else {
                parseLine(line, lineNumber);
            }
            if (c == EOF) break;
            line.clear();
            tooLong = false;
            ++lineNumber;
            continue;
        }
        if (tooLong) continue;
        // One character of room for the '\r' of a CRLF line end.
        if (line.size() > kMaxLineLength) {
            // The buffer holds up to 1025 bytes and the 1026th sets tooLong; parseLine() then
            // drops a 1025-byte line unless its last byte is '\r'.
            tooLong = true;
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
    return true;
}

void IniFile::parseLine(std::string& line, int lineNumber) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        if (!crlfSeen_) {
            MX_LOG("%s has CRLF line ends; read as plain line ends\n", fileName_.c_str());
            crlfSeen_ = true;
        }
    }
    if (line.size() > kMaxLineLength) {
        MX_LOG("%s line %d is longer than %zu characters; ignored\n", fileName_.c_str(), lineNumber,
               kMaxLineLength);
        return;
    }

    // A '[' followed later by ']' makes the line a header, tested before '=', so "k=[v]" opens
    // section "v"; "[]" empties current_, and following keys are refused.
    const auto open = line.find('[');
    const auto close = open == std::string::npos ? std::string::npos : line.find(']', open + 1);
    if (close != std::string::npos) {
        current_ = line.substr(open + 1, close - open - 1);
        // Creating the key map here makes hasSection() true for a section with no keys.
        if (!current_.empty()) sections_[current_];
        return;
    }

    const auto equals = line.find('=');
    if (equals == std::string::npos) return;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    removeSpaces(key);
    removeSpaces(value);
    // Lines without '=' and pairs left empty after space removal are skipped without a log line.
    if (key.empty() || value.empty()) return;
    if (current_.empty()) {
        MX_LOG("%s line %d: key %s stands outside any section; ignored\n", fileName_.c_str(), lineNumber,
               key.c_str());
        return;
    }
    auto& keys = sections_[current_];
    if (!keys.emplace(key, value).second) {
        MX_LOG("%s line %d: duplicate key %s in [%s]; the first value is kept\n", fileName_.c_str(),
               lineNumber, key.c_str(), current_.c_str());
    }
}

std::string IniFile::get(const std::string& section, const std::string& key) const {
    const auto s = sections_.find(section);
    if (s == sections_.end()) return {};
    const auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second;
}

bool IniFile::hasSection(const std::string& section) const {
    return sections_.count(section) != 0;
}
