/*
 * Decodes raw colour frames from the Producer on the "RgbDecode" thread and pushes 24-bit colour
 * frames into its own colour queue. Run takes each raw frame and passes it to DecodeRGB, which
 * reads the block head, detects JPEG or H.264 and decodes into current_. postDecode then converts,
 * turns, crops and resizes the image through the pre-processing library. sizeAccepted checks the
 * image against the wanted mode, and accepted frames are pushed with Producer::SetSingleFrameReady
 * signalled. The wanted mode is shared with SetMode callers under modeMutex_, and format, rotation
 * and decode type are atomics.
 */
#include "RgbDecode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "RawBlockKinds.h"
#include "device/LogCustom.h"

namespace {
constexpr uint32_t kRawColourBytes = 2073600;
// How long Run sleeps when it has no raw frame or cannot use one.
constexpr std::chrono::milliseconds kIdle{10};

// A function-local static, so every RgbDecode instance shares one dump count.
std::atomic<int>& dumpCounter() {
    static std::atomic<int> count{0};
    return count;
}

// JPEG data starts with the start-of-image marker FF D8.
bool isJpeg(const uint8_t* p, uint32_t n) {
    return n >= 2 && p[0] == 0xFF && p[1] == 0xD8;
}
// H.264 Annex B start codes: 00 00 01 or 00 00 00 01.
bool isH264(const uint8_t* p, uint32_t n) {
    return (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
           (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

// Reinterprets the little-endian 32-bit word as an IEEE float through memcpy rather than a pointer
// cast.
float readFloatLe(const uint8_t* p) {
    const uint32_t bits = rawblock::readLe32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
}  // namespace

// turnScratch_ holds one 1920x1080 image at 3 bytes per pixel, the source copy that turn reads
// from.
RgbDecode::RgbDecode(Producer* producer, APIVadAdiRuvuvoz* vad)
    : StoppableThread("RgbDecode"),
      producer_(producer),
      vad_(vad),
      h264_(kRawColourBytes),
      turnScratch_(new uint8_t[1920u * 1080u * 3u]) {
    // May return null. Run then logs, retries the allocation and skips raw frames until it
    // succeeds.
    current_ = colourQueue_.AllocFrame(kFrameColour);
}

RgbDecode::~RgbDecode() {
    // The thread is stopped before current_ is freed, because only the decoder thread touches
    // current_.
    StopAndJoin();
    if (current_ != nullptr) colourQueue_.FreeFrame(current_);
}

int RgbDecode::dumpCount() {
    return dumpCounter().load();
}

void RgbDecode::SetMode(const StreamMode& mode, const Intrinsics& colourIntrinsics, int16_t orientation) {
    MX_LOG("fps:%d h:%d, w:%d\n", mode.fps, mode.height, mode.width);
    {
        std::lock_guard<std::mutex> lock(modeMutex_);
        mode_ = mode;
    }
    // Entries 0, 2, 4 and 5 are scaled to the stream size. For example, 1280x720 multiplies them
    // by 2/3, and both 640x480 and 640x360 multiply them by 1/3.
    Intrinsics m = colourIntrinsics;
    double s = 1.0;
    if (mode.width == 1280 && mode.height == 720) {
        s = 2.0 / 3.0;
    } else if (mode.width == 640 && (mode.height == 480 || mode.height == 360)) {
        s = 1.0 / 3.0;
    }
    if (std::fabs(s - 1.0) > 0.000001) {
        m[0] *= s;
        m[2] *= s;
        m[4] *= s;
        m[5] *= s;
    }
    const bool turned = orientation == 0 || orientation == 2;
    // This matches postDecode, which crops 480x360 from column 80 of a 640x360 image and resizes
    // it by 4/3 to 640x480. The 80-pixel shift therefore goes on entry 5 when turned and on entry
    // 2 otherwise, and then all four entries grow by 4/3.
    if (mode.width == 640 && mode.height == 480) {
        // The 4:3 window of the 16:9 image.
        m[0] *= 4.0 / 3.0;
        if (turned) {
            m[5] -= 80.0;
        } else {
            m[2] -= 80.0;
        }
        m[2] *= 4.0 / 3.0;
        m[4] *= 4.0 / 3.0;
        m[5] *= 4.0 / 3.0;
    }
    if (vad_ == nullptr) return;
    const auto w = static_cast<int32_t>(mode.width);
    const auto h = static_cast<int32_t>(mode.height);
    // A turned orientation swaps width and height for the library.
    if (turned) {
        vad_->SetIntrinsics(1, m.data(), h, w);
    } else {
        vad_->SetIntrinsics(1, m.data(), w, h);
    }
}

StreamMode RgbDecode::mode() const {
    std::lock_guard<std::mutex> lock(modeMutex_);
    return mode_;
}

void RgbDecode::Run() {
    while (isRunning()) {
        Frame* raw = nullptr;
        // No raw frame ready: idle rather than spin.
        if (producer_->GetRawRgbFrame(&raw) != 0 || raw == nullptr) {
            SleepFor(kIdle);
            continue;
        }
        const int32_t format = colourFormat_.load();
        // Only pixel formats 3 and 4 are decoded; any other raw frame is handed back undecoded.
        if (format != 3 && format != 4) {
            producer_->ReleaseRawRgbFrame(raw);
            SleepFor(kIdle);
            continue;
        }
        if (current_ == nullptr) {
            MX_LOG("DecodeRGB mPtrDecodedFrame is NULL.\n");
            producer_->ReleaseRawRgbFrame(raw);
            current_ = colourQueue_.AllocFrame(kFrameColour);
            SleepFor(kIdle);
            continue;
        }
        // dataLen is clamped to capacity so the decoder never reads past the raw buffer.
        DecodeRGB(raw->pFrameData, std::min(raw->dataLen, raw->capacity), *current_);
        // current_ is kept for the next raw frame, since nothing was delivered from it.
        if (current_->dataLen == 0) {
            producer_->ReleaseRawRgbFrame(raw);
            MX_LOG("DecodeRGB is failed.\n");
            continue;
        }
        postDecode(*current_, format);
        // A rejected frame goes back to the pool and a fresh one is taken, so no leftover size or
        // data carries over.
        if (!sizeAccepted(*current_)) {
            const StreamMode want = mode();
            MX_LOG("DecodedRGB frame resolution does not match we want. framemode %d, %d ; decoded %d ,%d\n",
                   want.width, want.height, current_->width, current_->height);
            producer_->ReleaseRawRgbFrame(raw);
            colourQueue_.FreeFrame(current_);
            current_ = colourQueue_.AllocFrame(kFrameColour);
            continue;
        }
        current_->pixelFormat = format;
        // Recomputed because turn, crop and resize can change the size from what the decoder
        // wrote.
        current_->dataLen = uint32_t{current_->width} * current_->height * 3;
        current_->frameIndex = raw->frameIndex;
        current_->syncFlag = raw->syncFlag;
        current_->contentFlags = raw->contentFlags;
        current_->frameType = kFrameColour;
        colourQueue_.Push(current_);
        producer_->SetSingleFrameReady(kContentColour);
        // The next target may be null if the pool is exhausted; the null check above then retries.
        current_ = colourQueue_.AllocFrame(kFrameColour);
        producer_->ReleaseRawRgbFrame(raw);
    }
}

uint32_t RgbDecode::DecodeRGB(const uint8_t* block, uint32_t blockBytes, Frame& frame) {
    frame.dataLen = 0;
    frame.reserved = 0.0f;
    // The head is one type byte followed by a little-endian 32-bit length that is masked to its
    // length bits.
    if (block == nullptr || blockBytes < rawblock::kHeadSize) return 0;
    const uint8_t typeId = block[0];
    const uint32_t length = rawblock::readLe32(block + 1) & rawblock::kLengthMask;
    // Subtracting from blockBytes is safe because blockBytes is at least kHeadSize here.
    if (length > blockBytes - rawblock::kHeadSize) {
        MX_LOG("typeId:0x%x dataLenth:%u exceeds the block of %u bytes\n", typeId, length, blockBytes);
        return 0;
    }
    const uint8_t* payload = block + rawblock::kHeadSize;
    uint32_t dataBytes = length;
    int width = 0;
    int height = 0;
    // Types 0x31 to 0x33 fix the image size and end with a 4-byte float. Any other type takes its
    // size from the wanted mode.
    switch (typeId) {
        case 0x31:
            width = 1920, height = 1080;
            break;
        case 0x32:
            width = 1280, height = 720;
            break;
        case 0x33:
            width = 640, height = 360;
            break;
        default:
            break;
    }
    if (width != 0) {
        if (length < 4) {
            MX_LOG("typeId:0x%x dataLenth:%u is too short\n", typeId, length);
            return 0;
        }
        // The trailing float is stored times 1000 in frame.reserved and is not image data. For
        // example, a length of 10004 leaves 10000 image bytes at payload[0..9999].
        frame.reserved = readFloatLe(payload + length - 4) * 1000.0f;
        dataBytes = length - 4;
    }

    if (isJpeg(payload, dataBytes)) {
        decodeType_.store(kJpeg);
        int altHeight = 0;
        if (width == 0) {
            const StreamMode want = mode();
            width = static_cast<int>(want.width);
            height = static_cast<int>(want.height);
            // A 640x480 stream may carry 640x360 images, cut to 4:3 after decoding.
            if (want.width == 640 && want.height == 480) altHeight = 360;
        }
        // The decoder reports the height it actually produced; with altHeight 360 that may be 360
        // instead of the wanted 480.
        int decodedHeight = height;
        if (jpeg_.decode(payload, dataBytes, width, height, altHeight, frame.pFrameData, frame.capacity,
                         colourFormat_.load(), &decodedHeight) == 0) {
            frame.dataLen = static_cast<uint32_t>(width) * static_cast<uint32_t>(decodedHeight) * 3;
            height = decodedHeight;
        }
        // Width and height are set even when decoding fails; callers tell failure apart by dataLen
        // being 0.
        frame.width = static_cast<uint16_t>(width);
        frame.height = static_cast<uint16_t>(height);
    } else if (isH264(payload, dataBytes)) {
        decodeType_.store(kH264);
        // The H.264 decoder fills frame itself, including its size.
        if (!h264_.decode(payload, dataBytes, frame)) frame.dataLen = 0;
    } else {
        decodeType_.store(kNeither);
        frame.dataLen = 0;
        MX_LOG("err m_DecodeType: %d, data_size: %d\n", kNeither, length);
        // Unrecognised payloads are written out, head included, for inspection.
        dump(block, length + rawblock::kHeadSize);
        return 0;
    }
    // Counts the trailing float too, since it is part of the block.
    return length + rawblock::kHeadSize;
}

void RgbDecode::dump(const uint8_t* block, uint32_t bytes) {
    // fetch_add gives each call a distinct number across threads. Only the first kMaxDumps calls
    // write, to 000_raw.bin through 009_raw.bin in the working directory.
    const int n = dumpCounter().fetch_add(1);
    if (n >= kMaxDumps) return;
    char name[32];
    std::snprintf(name, sizeof name, "%03d_raw.bin", n);
    std::FILE* f = std::fopen(name, "ab");
    if (f == nullptr) {
        MX_LOG("open %s failed.\n", name);
        return;
    }
    std::fwrite(block, 1, bytes, f);
    std::fclose(f);
}

void RgbDecode::turn(Frame& frame, int16_t rotation) {
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    const uint32_t bytes = w * h * 3;
    // This guards against an empty frame or sizes that exceed the buffer.
    if (bytes == 0 || bytes > frame.capacity) return;
    std::memcpy(turnScratch_.get(), frame.pFrameData, bytes);
    const uint8_t* src = turnScratch_.get();
    // The same turns as the pre-processing library's rotation codes, so that colour lines up with
    // the depth and IR frames of the same orientation: 0 a quarter turn counter-clockwise (source
    // pixel (row i, column j) goes to (row w - 1 - j, column i) of the h-wide image), 1 half a
    // turn, 2 a quarter turn clockwise.
    const bool quarter = rotation != 1;
    // Quarter turns make the output h pixels wide; a half turn keeps width w. Example: w=4, h=2,
    // rotation 0 sends pixel (0,0) to row 3, column 0 of a 2-wide image.
    const uint32_t outWidth = quarter ? h : w;
    for (uint32_t i = 0; i < h; ++i) {
        for (uint32_t j = 0; j < w; ++j) {
            uint32_t row;
            uint32_t column;
            if (rotation == 0) {
                row = w - 1 - j;
                column = i;
            } else if (rotation == 1) {
                row = h - 1 - i;
                column = w - 1 - j;
            } else {
                // Rotation 2 sends (row i, column j) to (row j, column h - 1 - i).
                row = j;
                column = h - 1 - i;
            }
            const uint8_t* s = src + (i * w + j) * 3;
            uint8_t* d = frame.pFrameData + (row * outWidth + column) * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    if (quarter) {
        frame.width = static_cast<uint16_t>(h);
        frame.height = static_cast<uint16_t>(w);
    }
}

void RgbDecode::postDecode(Frame& frame, int32_t colourFormat) {
    // Without the library nothing is converted or turned, and the decoded image is delivered as it
    // is.
    if (vad_ == nullptr) return;
    if (decodeType_.load() == kH264) {
        VadImage image{frame.pFrameData, kVadColour24, frame.width, frame.height};
        // Only H.264 output needs converting from YUV; JPEG output is already in colour form.
        vad_->ConvertYuvToColour(&image, 1, frame.pixelFormat, colourFormat);
    }
    const int16_t rotation = rotation_.load();
    // The default rotation -1, or any value outside 0 to 2, leaves the image unturned.
    if (rotation >= 0 && rotation <= 2) turn(frame, rotation);
    const bool turned = rotation == 0 || rotation == 2;  // width and height swapped
    if (colourFormat != 3 && colourFormat != 4) return;
    const StreamMode want = mode();
    // image is captured before the height or width is changed to 480, so Crop sees the decoded
    // size.
    VadImage image{frame.pFrameData, kVadColour24, frame.width, frame.height};
    // A 640x360 image for a 640x480 stream keeps its middle 480x360 (from column 80) and is
    // resized to 640x480. The turned case does the same on a 360x640 image, cropping from row 80
    // and resizing to 480x640.
    if (!turned && want.height == 480 && frame.width == want.width && frame.height == 360) {
        frame.height = 480;
        vad_->Crop(&image, 80, 0, 480, 360);
        vad_->Resize(&image, static_cast<int32_t>(want.width), static_cast<int32_t>(want.height), 1);
    } else if (turned && want.height == 480 && frame.height == want.width && frame.width == 360) {
        frame.width = 480;
        vad_->Crop(&image, 0, 80, 360, 480);
        vad_->Resize(&image, static_cast<int32_t>(want.height), static_cast<int32_t>(want.width), 1);
    }
    vad_->ProcessColour(&image);
}

bool RgbDecode::sizeAccepted(const Frame& frame) const {
    const StreamMode want = mode();
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    if (w == 0 || h == 0 || w * h * 3 > frame.capacity) return false;
    // Either orientation passes. For example, with 1280x720 wanted, a 720x1280 turned frame is
    // accepted.
    return (want.height == h || want.height == w) && (w == want.width || want.width == h);
}
