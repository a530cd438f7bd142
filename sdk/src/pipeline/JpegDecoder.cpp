/*
 * Wraps one TurboJPEG decompressor. readSize reads a JPEG header, and decode checks that header
 * against the expected size and the destination capacity before decompressing into a packed 24-bit
 * image. A failed initialisation leaves the handle null, which makes every call fail.
 */
#include "JpegDecoder.h"

#include <turbojpeg.h>

#include "device/LogCustom.h"

JpegDecoder::JpegDecoder() : handle_(tjInitDecompress()) {
    if (handle_ == nullptr) MX_LOG("ERROR in turbo decode while %s:\n%s\n", "initializing decompressor", " ");
}

JpegDecoder::~JpegDecoder() {
    if (handle_ != nullptr) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegDecoder::readSize(const uint8_t* jpeg, uint32_t size, int* width, int* height) {
    int subsampling = 0;
    int colourspace = 0;
    return handle_ != nullptr && jpeg != nullptr &&
           tjDecompressHeader3(static_cast<tjhandle>(handle_), jpeg, size, width, height, &subsampling,
                               &colourspace) == 0;
}

int JpegDecoder::decode(const uint8_t* jpeg, uint32_t size, int width, int height, int altHeight,
                        uint8_t* dst, uint32_t capacity, int colourFormat, int* decodedHeight) {
    if (jpeg == nullptr || dst == nullptr) return -1;
    if (handle_ == nullptr) {
        MX_LOG("ERROR in turbo decode while %s:\n%s\n", "initializing decompressor", " ");
        return -1;
    }
    int w = 0;
    int h = 0;
    if (!readSize(jpeg, size, &w, &h)) {
        MX_LOG("ERROR in turbo decode while %s:\n%s\n", "reading JPEG header", " ");
        return -1;
    }
    // Example: a 1280x720 image passes only when height or altHeight is 720 and capacity is at
    // least 1280*720*3 = 2,764,800 bytes; the product is formed in 64 bits so it cannot wrap.
    if (w != width || (h != height && (altHeight == 0 || h != altHeight)) || w <= 0 || h <= 0 ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3 > capacity) {
        MX_LOG("ERROR in turbo decode while %s:\n%s\n", "width or height is not right", " ");
        return -1;
    }
    const int pixelFormat = colourFormat == 3 ? TJPF_RGB : TJPF_BGR;
    // A pitch of 0 makes TurboJPEG pack rows at width times three bytes, which matches the
    // capacity check.
    if (tjDecompress2(static_cast<tjhandle>(handle_), jpeg, size, dst, w, 0, h, pixelFormat, 0) != 0) {
        MX_LOG("ERROR in turbo decode while %s:\n%s\n", "decompressing JPEG image", " ");
        return -1;
    }
    if (decodedHeight != nullptr) *decodedHeight = h;
    return 0;
}
