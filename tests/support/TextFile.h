// Whole-file reads for tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// readAll returns a file's bytes unaltered, or an empty string if it cannot open; splitLines
// breaks text at each newline, with no final empty line after a trailing newline.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
}
