/*
 * Provides the fixtures the pipeline tests run on. LogCapture points the logger at a temporary
 * directory and reads its file back. ScopedTempCwd works from a temporary directory. FakeVad
 * performs each image operation in plain code on the caller's VadImage buffer and counts its calls
 * for tests to check. BufferSource plays queued or looping buffers back through ReadData. block,
 * statusBlock and concat build raw byte streams for the parser.
 */
#include "PipelineSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "device/LogCustom.h"

namespace pipetest {

// Sets XDG_DATA_HOME to the capture's directory before Init and records the log file path Init
// then reports; text() reads that file.
LogCapture::LogCapture() {
    ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
    LogCustom::instance().Init();
    path_ = LogCustom::instance().logFilePath();
}

LogCapture::~LogCapture() {
    LogCustom::instance().close();
}

std::string LogCapture::text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The next search starts one past the last match, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t LogCapture::count(const std::string& needle) const {
    const std::string t = text();
    std::size_t n = 0;
    for (std::size_t pos = t.find(needle); pos != std::string::npos; pos = t.find(needle, pos + 1))
        ++n;
    return n;
}

// If getcwd or chdir fails, previous_ is left empty and the destructor does not change directory.
ScopedTempCwd::ScopedTempCwd() {
    char here[4096];
    if (::getcwd(here, sizeof here) != nullptr) previous_ = here;
    if (::chdir(dir_.path().c_str()) != 0) previous_.clear();
}

ScopedTempCwd::~ScopedTempCwd() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) previous_.clear();
}

// kVadColour24 has 3 bytes per pixel and kVadGray8 has 1; every other kind counts as 2.
int bytesPerPixel(int32_t kind) {
    return kind == kVadColour24 ? 3 : (kind == kVadGray8 ? 1 : 2);
}

// Sensor 1 stores colour intrinsics and sizes; any other sensor value stores depth.
int FakeVad::SetIntrinsics(int32_t sensor, const double* m, int32_t s1, int32_t s2) {
    std::lock_guard<std::mutex> lock(mutex);
    auto& target = sensor == 1 ? colourIntrinsics : depthIntrinsics;
    std::copy(m, m + 9, target.begin());
    (sensor == 1 ? colourSize1 : depthSize1) = s1;
    (sensor == 1 ? colourSize2 : depthSize2) = s2;
    return 0;
}

int FakeVad::SetDepthRange(int32_t value, int32_t maxDepth, int32_t minDepth) {
    ++setDepthRangeCalls;
    lastDepthRangeValue = value;
    lastDepthRangeMax = maxDepth;
    lastDepthRangeMin = minDepth;
    return 0;
}

// Converts a YUV 4:2:0 image in place to 3-byte colour. Format 6 reads separate U and V planes
// after Y, and any other format reads interleaved UV pairs. A copy of the w * h * 3 / 2 input is
// taken because the output overwrites it. Integer coefficients give Y = 16, U = V = 128 as 0,0,0
// and Y = 235 as 255. colourFormat 3 stores R first, otherwise B first.
int FakeVad::ConvertYuvToColour(VadImage* image, int32_t, int32_t decodedFormat, int32_t colourFormat) {
    ++convertCalls;
    lastDecodedFormat = decodedFormat;
    const int w = image->width;
    const int h = image->height;
    auto* data = static_cast<uint8_t*>(image->data);
    std::vector<uint8_t> yuv(data, data + static_cast<std::size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int Y = yuv[static_cast<std::size_t>(y) * w + x];
            int U;
            int V;
            if (decodedFormat == 6) {
                U = yuv[static_cast<std::size_t>(w) * h + (y / 2) * (w / 2) + x / 2];
                V = yuv[static_cast<std::size_t>(w) * h * 5 / 4 + (y / 2) * (w / 2) + x / 2];
            } else {
                U = yuv[static_cast<std::size_t>(w) * h + (y / 2) * w + (x / 2) * 2];
                V = yuv[static_cast<std::size_t>(w) * h + (y / 2) * w + (x / 2) * 2 + 1];
            }
            const int c = Y - 16, d = U - 128, e = V - 128;
            const int r = std::clamp((298 * c + 409 * e + 128) >> 8, 0, 255);
            const int g = std::clamp((298 * c - 100 * d - 208 * e + 128) >> 8, 0, 255);
            const int b = std::clamp((298 * c + 516 * d + 128) >> 8, 0, 255);
            uint8_t* px = data + (static_cast<std::size_t>(y) * w + x) * 3;
            px[0] = static_cast<uint8_t>(colourFormat == 3 ? r : b);
            px[1] = static_cast<uint8_t>(g);
            px[2] = static_cast<uint8_t>(colourFormat == 3 ? b : r);
        }
    }
    return 0;
}

// Turns the image in place from a copy. Code 0 maps (x, y) to (y, w - 1 - x), code 1 turns 180°,
// and any other code maps (x, y) to (h - 1 - y, x). For example, code 0 on 640x360 sends (5, 7) to
// (7, 634) of a 360x640 image. Width and height swap except for code 1.
int FakeVad::Rotate(VadImage* image, int32_t code) {
    ++rotateCalls;
    const int w = image->width;
    const int h = image->height;
    const int bpp = bytesPerPixel(image->kind);
    auto* data = static_cast<uint8_t*>(image->data);
    std::vector<uint8_t> src(data, data + static_cast<std::size_t>(w) * h * bpp);
    const int nw = code == 1 ? w : h;
    const int nh = code == 1 ? h : w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int nx;
            int ny;
            if (code == 0) {  // 90 counter-clockwise, as the library
                nx = y;
                ny = w - 1 - x;
            } else if (code == 1) {
                nx = w - 1 - x;
                ny = h - 1 - y;
            } else {  // 90 clockwise
                nx = h - 1 - y;
                ny = x;
            }
            std::memcpy(data + (static_cast<std::size_t>(ny) * nw + nx) * bpp,
                        src.data() + (static_cast<std::size_t>(y) * w + x) * bpp, bpp);
        }
    }
    image->width = nw;
    image->height = nh;
    return 0;
}

// flip 1 mirrors left-right, 0 top-bottom and -1 both. The source is copied first, so source and
// destination may share a buffer.
int FakeVad::Mirror(const VadImage* source, VadImage* destination, int32_t flip) {
    ++mirrorCalls;
    const int w = source->width;
    const int h = source->height;
    const int bpp = bytesPerPixel(source->kind);
    auto* s = static_cast<const uint8_t*>(source->data);
    std::vector<uint8_t> src(s, s + static_cast<std::size_t>(w) * h * bpp);
    auto* d = static_cast<uint8_t*>(destination->data);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = (flip == 1 || flip == -1) ? w - 1 - x : x;
            const int sy = (flip == 0 || flip == -1) ? h - 1 - y : y;
            std::memcpy(d + (static_cast<std::size_t>(y) * w + x) * bpp,
                        src.data() + (static_cast<std::size_t>(sy) * w + sx) * bpp, bpp);
        }
    destination->width = w;
    destination->height = h;
    return 0;
}

// Nearest-neighbour scaling in place from a copy of the input. Going from 640 to 1920 wide, output
// column 3 takes input column 3 * 640 / 1920 = 1.
int FakeVad::Resize(VadImage* image, int32_t width, int32_t height, int32_t) {
    ++resizeCalls;
    const int w = image->width;
    const int h = image->height;
    const int bpp = bytesPerPixel(image->kind);
    auto* data = static_cast<uint8_t*>(image->data);
    std::vector<uint8_t> src(data, data + static_cast<std::size_t>(w) * h * bpp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = x * w / width;
            const int sy = y * h / height;
            std::memcpy(data + (static_cast<std::size_t>(y) * width + x) * bpp,
                        src.data() + (static_cast<std::size_t>(sy) * w + sx) * bpp, bpp);
        }
    image->width = width;
    image->height = height;
    return 0;
}

// Moves the window's rows to the front of the buffer. With x0, y0 ≥ 0 and width ≤ w, each
// destination row starts no later than its source row, so earlier moves do not overwrite rows
// still to be read.
int FakeVad::Crop(VadImage* image, int32_t x0, int32_t y0, int32_t width, int32_t height) {
    ++cropCalls;
    const int w = image->width;
    const int bpp = bytesPerPixel(image->kind);
    auto* data = static_cast<uint8_t*>(image->data);
    for (int y = 0; y < height; ++y)
        std::memmove(data + static_cast<std::size_t>(y) * width * bpp,
                     data + (static_cast<std::size_t>(y + y0) * w + x0) * bpp,
                     static_cast<std::size_t>(width) * bpp);
    image->width = width;
    image->height = height;
    return 0;
}

namespace {
// Sets every 16-bit pixel of a w x h image to value and records that size on the image.
void fill16(VadImage* out, int w, int h, uint16_t value) {
    auto* p = static_cast<uint16_t*>(out->data);
    std::fill(p, p + static_cast<std::size_t>(w) * h, value);
    out->width = w;
    out->height = h;
}
}  // namespace

// Mapped depth takes the colour image's size and holds mappedDepthValue everywhere; the depth
// input is ignored.
int FakeVad::MapColourToDepth(const VadImage* colour, const VadImage*, VadImage* mappedDepth) {
    ++mapCalls;
    fill16(mappedDepth, colour->width, colour->height, static_cast<uint16_t>(mappedDepthValue));
    return 0;
}

// The mapped colour takes the depth image's size and every byte is 0x11.
int FakeVad::MapDepthToColour(const VadImage* depth, const VadImage*, VadImage* mappedColour) {
    ++mapCalls;
    auto* p = static_cast<uint8_t*>(mappedColour->data);
    std::fill(p, p + static_cast<std::size_t>(depth->width) * depth->height * 3, 0x11);
    mappedColour->width = depth->width;
    mappedColour->height = depth->height;
    return 0;
}

int FakeVad::MapColourToIr(const VadImage* colour, const VadImage*, VadImage* mappedIr) {
    ++mapCalls;
    fill16(mappedIr, colour->width, colour->height, 0x0800);
    return 0;
}

// Does both single mappings at once, with the same fills and counting one call.
int FakeVad::MapColourToDepthAndIr(const VadImage* colour, const VadImage*, const VadImage*,
                                   VadImage* mappedDepth, VadImage* mappedIr) {
    ++mapCalls;
    fill16(mappedDepth, colour->width, colour->height, static_cast<uint16_t>(mappedDepthValue));
    fill16(mappedIr, colour->width, colour->height, 0x0800);
    return 0;
}

// Always a 320x240 image of 16-bit pixels valued 7.
int FakeVad::GetLibraryImage(VadImage* image) {
    fill16(image, 320, 240, 7);
    return 0;
}

// Ignores its inputs and returns the first 29 bytes of autoExposureResult, which tests set
// beforehand.
int FakeVad::AutoExposure(const VadImage*, const VadImage*, int32_t, int32_t, int32_t, uint8_t* result29) {
    ++autoExposureCalls;
    std::memcpy(result29, autoExposureResult.data(), 29);
    return 0;
}

// Keeps the upper 8 of 12 bits, so 4000 becomes 250.
int FakeVad::IrTo8Bit(int32_t height, int32_t width, uint8_t* destination, const uint16_t* source) {
    ++irTo8Calls;
    for (int i = 0; i < width * height; ++i)
        destination[i] = static_cast<uint8_t>(source[i] >> 4);
    return 0;
}

void BufferSource::push(std::vector<uint8_t> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(buffer));
}

// Replaces any earlier loop and restarts it from its first buffer. Queued buffers are still read
// before the loop.
void BufferSource::loop(std::vector<std::vector<uint8_t>> buffers) {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_ = std::move(buffers);
    next_ = 0;
}

bool BufferSource::drained() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty();
}

// Sleeps pace_ milliseconds first, if set. Queued buffers are each returned once and then removed,
// and otherwise the loop is replayed round-robin. A buffer longer than size is cut to size and the
// rest is lost. With nothing to give, it sleeps 2 ms and returns -1.
int BufferSource::ReadData(uint8_t* buf, uint32_t size) {
    if (const long pace = pace_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(pace));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::vector<uint8_t>* next = nullptr;
        if (!queue_.empty()) {
            next = &queue_.front();
        } else if (!loop_.empty()) {
            next = &loop_[next_ % loop_.size()];
        }
        if (next != nullptr) {
            const int n = static_cast<int>(std::min<std::size_t>(next->size(), size));
            std::memcpy(buf, next->data(), static_cast<std::size_t>(n));
            if (!queue_.empty()) {
                queue_.pop_front();
            } else {
                ++next_;
            }
            ++reads_;
            return n;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return -1;
}

// The 5-byte header is the type byte, then a 32-bit word holding the payload size in its low 24
// bits and highByte in its top 8, stored in host byte order.
std::vector<uint8_t> block(uint8_t typeId, const std::vector<uint8_t>& payload, uint8_t highByte) {
    std::vector<uint8_t> out(5 + payload.size());
    const uint32_t word = static_cast<uint32_t>(payload.size()) | uint32_t{highByte} << 24;
    out[0] = typeId;
    std::memcpy(&out[1], &word, 4);
    std::copy(payload.begin(), payload.end(), out.begin() + 5);
    return out;
}

// Builds a block whose payload is payloadBytes copies of fill.
std::vector<uint8_t> block(uint8_t typeId, uint32_t payloadBytes, uint8_t fill, uint8_t highByte) {
    return block(typeId, std::vector<uint8_t>(payloadBytes, fill), highByte);
}

// Status blocks use a 3-byte header: type 0x2C and a 16-bit length stored low byte first. Payloads
// over 65535 bytes keep only the low 16 bits of their length.
std::vector<uint8_t> statusBlock(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(3 + payload.size());
    out[0] = 0x2C;
    out[1] = static_cast<uint8_t>(payload.size());
    out[2] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), out.begin() + 3);
    return out;
}

// Joins the parts in order, so tests can send several blocks in one buffer.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace pipetest
