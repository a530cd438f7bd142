/*
 * Produces one stream buffer per frame: an optional status block, a sync block, a time-of-flight
 * block from tofWriter_ and a colour block, each written only if it fits. Depth images are
 * rendered from scene_ and coded with the maximum depth and offset of the chosen measuring range;
 * they are re-rendered only when the height, the range or the ranges version changes. ranges_,
 * offsets_, rangesVersion_ and last_ are guarded by mutex_, so setMeasuringRanges and lastTof may
 * run beside frame production; the rendering caches are used without the lock. Colour frames come
 * from an image rendered once per size, with per-frame noise and a stamped frame number,
 * compressed as JPEG or H.264.
 */
#include "SceneStreamSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vcam {

namespace {
constexpr uint8_t kSyncBlock = 0x24;
constexpr uint8_t kStatusBlock = 0x2C;
// The largest colour image the sensor makes.
constexpr int kMaxColourWidth = 1920;
constexpr int kMaxColourHeight = 1080;

void putLe32(uint8_t* p, uint32_t v) {
    // Little-endian 32-bit store.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace

SceneStreamSource::SceneStreamSource(SceneStreamOptions options, Scene scene)
    : options_(std::move(options)), scene_(std::move(scene)) {
    factoryRanges(ranges_);
}

SceneStreamSource::~SceneStreamSource() = default;

// Three groups of three ranges; codingOf addresses range r as group r / 3, slot r % 3.
void SceneStreamSource::factoryRanges(MxMeasuringRange (&ranges)[3]) {
    static const uint16_t kMax[3][3] = {{1848, 3175, 5075}, {5754, 6662, 8328}, {11508, 13324, 16656}};
    static const uint16_t kEffMax[3][3] = {{1450, 3000, 4400}, {4800, 5600, 7500}, {9600, 11200, 15000}};
    for (int g = 0; g < 3; ++g) {
        MxMeasuringRange r{};
        r.rangeGroup = static_cast<uint8_t>(g);
        for (int k = 0; k < 3; ++k) {
            r.maxDepth[k] = kMax[g][k];
            r.effectiveMaxDepth[k] = kEffMax[g][k];
            r.effectiveMinDepth[k] = 1;
        }
        ranges[g] = r;
    }
}

void SceneStreamSource::setMeasuringRanges(const MxMeasuringRange (&ranges)[3], const RangeOffsets& offsets) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int g = 0; g < 3; ++g)
        ranges_[g] = ranges[g];
    offsets_ = offsets;
    // The version bump makes prepareTof re-render on the next frame even if the height and range
    // are unchanged.
    ++rangesVersion_;
}

// Caller holds mutex_. A range above 8 returns a default-constructed coding. Range 5 is group 1,
// slot 2: maxDepth 8328 in the factory table, with the offset in bytes 17–18 of that group's
// record, read as signed little-endian.
SceneStreamSource::RangeCoding SceneStreamSource::codingOf(uint8_t range) const {
    RangeCoding c;
    if (range > 8) return c;
    const MxMeasuringRange& r = ranges_[range / 3];
    c.maxDepth = r.maxDepth[range % 3];
    // Offset record of a group: a mode byte, then per range three u16; the third is the offset.
    const uint8_t* p = offsets_[range / 3].data() + 1 + (range % 3) * 6 + 4;
    c.offset = static_cast<int16_t>(p[0] | p[1] << 8);
    return c;
}

uint8_t SceneStreamSource::defaultTofKind(uint8_t dataMode) {
    switch (dataMode) {
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            return 0x29;  // 640x360 depth and IR
        case 11:
        case 12:
        case 13:
            return 0x4E;  // depth and IR with the range in the length word
        default:
            return 0x23;  // 640x480 depth and IR
    }
}

uint8_t SceneStreamSource::colourKindFor(uint16_t width, uint16_t height) {
    if (width == 1920 && height == 1080) return 0x31;
    if (width == 1280 && height == 720) return 0x32;
    if (width == 640 && height == 360) return 0x33;
    return 0x25;
}

float SceneStreamSource::trailingValue(uint32_t frameNumber) {
    // Cycles through 0.25, 0.375 … 1.125 every 8 frames; frame 3 gives 0.625.
    return 0.25f + 0.125f * static_cast<float>(frameNumber % 8);
}

SceneStreamSource::TofRecord SceneStreamSource::lastTof() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

void SceneStreamSource::prepareTof(int height, uint8_t range) {
    RangeCoding coding;
    uint32_t version;
    {
        // The coding and version are copied under the lock and the slow rendering happens outside
        // it.
        std::lock_guard<std::mutex> lock(mutex_);
        coding = codingOf(range);
        version = rangesVersion_;
    }
    if (height == cachedHeight_ && range == cachedRange_ && version == cachedVersion_) return;
    const int width = 640;
    scene_.render(width, height, depthMm_, irCodes_);
    const DepthCoder coder(coding.maxDepth, coding.offset);
    depthCodes_.resize(depthMm_.size());
    depthMm16_.resize(depthMm_.size());
    for (std::size_t i = 0; i < depthMm_.size(); ++i) {
        depthCodes_[i] = coder.code(depthMm_[i]);
        depthMm16_[i] = static_cast<uint16_t>(std::lround(depthMm_[i]));
    }
    cachedHeight_ = height;
    cachedRange_ = range;
    cachedVersion_ = version;
}

void SceneStreamSource::addNoise(uint32_t frameNumber) {
    constexpr std::size_t kShifts = 4096;
    // The table is rebuilt only when the image grows, from a fixed seed, so noise is the same on
    // every run. Values lie in −6..6, and the 4096 spare entries keep every window offset inside
    // the table.
    if (noise_.size() < frameColour_.size() + kShifts) {
        uint32_t state = 0x9E3779B9u;
        noise_.resize(frameColour_.size() + kShifts);
        for (auto& n : noise_) {
            state = state * 1664525u + 1013904223u;
            n = static_cast<int8_t>(static_cast<int>((state >> 24) % 13) - 6);
        }
    }
    // A different window of the noise for every frame.
    const int8_t* n = noise_.data() + (frameNumber * 7919u) % kShifts;
    for (std::size_t i = 0; i < frameColour_.size(); ++i)
        frameColour_[i] = static_cast<uint8_t>(std::clamp(frameColour_[i] + n[i], 0, 255));
}

std::size_t SceneStreamSource::writeColour(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                                           const StreamSettings& s) {
    const uint8_t kind =
        options_.colourKind != 0 ? options_.colourKind : colourKindFor(s.colourWidth, s.colourHeight);
    int width = s.colourWidth;
    int height = s.colourHeight;
    // These kinds have fixed sizes that override the requested ones.
    if (kind == 0x31) width = 1920, height = 1080;
    if (kind == 0x32) width = 1280, height = 720;
    if (kind == 0x33) width = 640, height = 360;
    // Rejects sizes above the sensor's largest before anything is rendered.
    if (width <= 0 || height <= 0 || width > kMaxColourWidth || height > kMaxColourHeight) return 0;
    // A new stream, or a frame that does not follow the last one encoded (a restart after frames
    // were rendered ahead and dropped): the host has nothing to predict from.
    if (s.streamStart || frameNumber != lastColourFrame_ + 1) h264_.reset();
    lastColourFrame_ = frameNumber;
    // Re-renders only on a size change; the encoder is dropped too because its size is fixed when
    // opened.
    if (width != colourWidth_ || height != colourHeight_) {
        scene_.renderColour(width, height, baseColour_);
        colourWidth_ = width;
        colourHeight_ = height;
        h264_.reset();
    }
    // Starts from the clean render each frame so noise and stamps do not accumulate.
    frameColour_ = baseColour_;
    if (options_.sensorNoise) addNoise(frameNumber);
    Scene::stampFrameNumber(frameColour_.data(), width, height, frameNumber);

    bool ok = false;
    if (options_.codec == ColourCodec::Jpeg) {
        ok = jpeg_.encode(frameColour_.data(), width, height, options_.jpegQuality, compressed_);
    } else {
        // Created lazily at 30 fps; if it failed to open, ok() is false and the frame is dropped.
        if (!h264_) h264_ = std::make_unique<H264Encoder>(width, height, 30);
        ok = h264_->ok() && h264_->encode(frameColour_.data(), compressed_);
    }
    if (!ok) return 0;
    // Block layout: kind byte, little-endian 32-bit payload length, compressed bytes, then for
    // kinds 0x31–0x33 a 4-byte little-endian float counted in the length. A 10000-byte image of
    // kind 0x31 gives payload 10004 and a 10009-byte block.
    const bool trailing = kind >= 0x31 && kind <= 0x33;
    const std::size_t payload = compressed_.size() + (trailing ? 4 : 0);
    if (5 + payload > capacity) return 0;
    out[0] = kind;
    putLe32(out + 1, static_cast<uint32_t>(payload));
    std::memcpy(out + 5, compressed_.data(), compressed_.size());
    if (trailing) {
        const float value = trailingValue(frameNumber);
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        putLe32(out + 5 + compressed_.size(), bits);
    }
    return 5 + payload;
}

// Any block that does not fit, or fails, makes the whole buffer 0 bytes long, discarding what was
// already written to out.
std::size_t SceneStreamSource::nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                                          const StreamSettings& settings) {
    if (out == nullptr) return 0;
    std::size_t used = 0;

    if (!settings.statusPayload.empty()) {
        // Tag, 16-bit little-endian length, then the payload cut to 65535 bytes.
        const std::size_t n = std::min<std::size_t>(settings.statusPayload.size(), 0xFFFF);
        if (used + 3 + n > capacity) return 0;
        out[used] = kStatusBlock;
        out[used + 1] = static_cast<uint8_t>(n);
        out[used + 2] = static_cast<uint8_t>(n >> 8);
        std::memcpy(out + used + 3, settings.statusPayload.data(), n);
        used += 3 + n;
    }

    // Tag, 32-bit length of 1, then the sync byte.
    if (used + 6 > capacity) return 0;
    out[used] = kSyncBlock;
    putLe32(out + used + 1, 1);
    out[used + 5] = settings.syncByte;
    used += 6;

    if (settings.depthEnabled || settings.irEnabled) {
        const uint8_t typeId = options_.tofKind != 0 ? options_.tofKind : defaultTofKind(settings.dataMode);
        const TofKind* kind = findTofKind(typeId, options_.tofWithIr);
        if (kind == nullptr) return 0;
        uint8_t range = static_cast<uint8_t>(std::clamp(settings.depthRange, 0, 8));
        uint8_t rangeByte = 0;
        // In data mode 11 the range cycles through multiRanges by frame, with frames 0 and 1 both
        // taking the first entry. With {0, 4, 8}, frame 5 takes index 4 % 3 = 1, range 4. Only
        // here is the range written into the block; otherwise rangeByte stays 0.
        if (kind->multiRange && settings.dataMode == 11) {
            if (!options_.multiRanges.empty())
                range =
                    options_
                        .multiRanges[(frameNumber == 0 ? 0 : frameNumber - 1) % options_.multiRanges.size()];
            rangeByte = range;
        }
        prepareTof(kind->height, range);
        const std::size_t n = tofWriter_.write(*kind, depthCodes_.data(), irCodes_.data(), depthMm16_.data(),
                                               rangeByte, out + used, capacity - used);
        if (n == 0) return 0;
        used += n;
        // The whole images are copied under the lock so lastTof() always returns one consistent
        // frame's record.
        std::lock_guard<std::mutex> lock(mutex_);
        last_.typeId = typeId;
        last_.range = range;
        last_.width = 640;
        last_.height = kind->height;
        last_.depthCodes = depthCodes_;
        last_.irCodes = irCodes_;
        last_.depthMm = depthMm_;
    }

    if (settings.colourEnabled) {
        const std::size_t n = writeColour(out + used, capacity - used, frameNumber, settings);
        if (n == 0) return 0;
        used += n;
    }
    return used;
}

}  // namespace vcam
