// The virtual camera's raw stream: every buffer is built from the synthetic scene, encoded with
// the camera's own measuring ranges into the chosen ToF block kind, plus the colour block
// (JPEG or H.264), the sync byte and the device status block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "model/StreamSource.h"
#include "morvex_api.h"
#include "stream/ColourEncoding.h"
#include "stream/Scene.h"
#include "stream/TofEncoding.h"

namespace vcam {

enum class ColourCodec { Jpeg, H264 };

struct SceneStreamOptions {
    uint8_t tofKind = 0;     // 0: the kind of the data mode (defaultTofKind)
    bool tofWithIr = true;   // 0x44 and 0x49: the depth-and-IR form
    uint8_t colourKind = 0;  // 0: by colour size ('1' 1920x1080, '2' 1280x720, '3' 640x360, else '%')
    ColourCodec codec = ColourCodec::Jpeg;
    int jpegQuality = 85;
    // Ranges taken in turn in data mode 11; empty: those of the camera's WDR output record (the
    // depth range when the record names neither two nor three ranges).
    std::vector<uint8_t> multiRanges;
    bool sensorNoise = false;          // colour images carry a changing sensor noise, as a real sensor's do
};

using RangeOffsets = std::array<std::array<uint8_t, 19>, 3>;

class SceneStreamSource : public StreamSource {
public:
    explicit SceneStreamSource(SceneStreamOptions options = {}, Scene scene = {});
    ~SceneStreamSource() override;

    std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                           const StreamSettings& settings) override;

    // The camera's measuring ranges (default: the factory records) and range offsets.
    void setMeasuringRanges(const MxMeasuringRange (&ranges)[3], const RangeOffsets& offsets);
    static void factoryRanges(MxMeasuringRange (&ranges)[3]);

    static uint8_t defaultTofKind(uint8_t dataMode);
    // The range of frame frameNumber (from 1) in data mode 11.
    static uint8_t multiRangeOf(const std::vector<uint8_t>& ranges, const StreamSettings& settings,
                                uint32_t frameNumber);
    static uint8_t colourKindFor(uint16_t width, uint16_t height);
    // The float carried behind the image of colour kinds '1' to '3'.
    static float trailingValue(uint32_t frameNumber);

    // What the last ToF block carried, for checks.
    struct TofRecord {
        uint8_t typeId = 0;
        uint8_t range = 0;
        int width = 0;
        int height = 0;
        std::vector<uint16_t> depthCodes;
        std::vector<uint16_t> irCodes;
        std::vector<float> depthMm;  // what the sensor measured: the path length along each ray
    };
    TofRecord lastTof() const;
    const Scene& scene() const { return scene_; }

private:
    struct RangeCoding {
        uint16_t maxDepth = 0;
        int16_t offset = 0;
    };
    RangeCoding codingOf(uint8_t range) const;
    void prepareTof(int height, uint8_t range);
    void addNoise(uint32_t frameNumber);
    std::size_t writeColour(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                            const StreamSettings& s);

    const SceneStreamOptions options_;
    const Scene scene_;
    TofBlockWriter tofWriter_;
    JpegEncoder jpeg_;
    std::unique_ptr<H264Encoder> h264_;

    mutable std::mutex mutex_;  // ranges and the record of the last block
    MxMeasuringRange ranges_[3];
    RangeOffsets offsets_{};
    uint32_t rangesVersion_ = 0;

    // Caches, used by the one thread rendering at a time.
    int cachedHeight_ = 0;
    int cachedRange_ = -1;
    uint32_t cachedVersion_ = ~0u;
    std::vector<float> depthMm_;
    std::vector<uint16_t> depthMm16_;
    std::vector<uint16_t> depthCodes_;
    std::vector<uint16_t> irCodes_;
    TofRecord last_;
    uint32_t lastColourFrame_ = 0;  // the frame number the encoder's state follows
    int colourWidth_ = 0;
    int colourHeight_ = 0;
    std::vector<uint8_t> baseColour_;
    std::vector<uint8_t> frameColour_;
    std::vector<uint8_t> compressed_;
    std::vector<int8_t> noise_;
};

}  // namespace vcam
