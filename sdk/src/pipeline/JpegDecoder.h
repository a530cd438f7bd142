// One TurboJPEG decompressor, made once and reused for every frame.
#pragma once

#include <cstdint>

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Decodes a JPEG of width x height (or width x altHeight when altHeight is not 0) into dst
    // (24-bit, R,G,B for colour format 3, B,G,R otherwise); *decodedHeight gets its height.
    // 0, or -1 with a log line.
    int decode(const uint8_t* jpeg, uint32_t size, int width, int height, int altHeight, uint8_t* dst,
               uint32_t capacity, int colourFormat, int* decodedHeight = nullptr);

    // The image size in the JPEG header; false when it cannot be read.
    bool readSize(const uint8_t* jpeg, uint32_t size, int* width, int* height);

private:
    void* handle_ = nullptr;
};
