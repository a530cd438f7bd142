// Builders of the bytes the command tables put on the wire, for the tests' expected reports.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// Bytes of values as the wire carries them.
inline std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

template <typename T>
void appendValue(std::vector<uint8_t>& out, T v) {
    uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof v);
}

inline std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n bytes counting up from first.
inline std::vector<uint8_t> sequence(int first, int n) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(uint8_t(first + i));
    return out;
}

template <typename T>
std::vector<uint8_t> valuesOf(const T* v, int n) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i)
        appendValue(out, v[i]);
    return out;
}
inline std::vector<uint8_t> doubles(const double* v, int n) {
    return valuesOf(v, n);
}
inline std::vector<uint8_t> floats(const float* v, int n) {
    return valuesOf(v, n);
}

inline std::vector<uint8_t> zeros(int n) {
    return std::vector<uint8_t>(std::size_t(n), 0);
}
