// The camera side of the ToF block kinds: distances become 12-bit codes of a measuring range,
// codes are packed in the sensor's sample packings and arranged into block payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcam {

// A measuring range as the camera applies it: 4096 codes spread over maxDepth millimetres,
// shifted by the range's offset.
class DepthCoder {
public:
    DepthCoder(uint16_t maxDepth, int16_t offset);
    uint16_t code(float depthMm) const;
    // Millimetres per code.
    float step() const { return step_; }

private:
    float step_;
    float offset_;
};

enum class Packing : uint8_t { Raw12, Be12, Split, Le16, Qvga };
enum class Arrangement : uint8_t {
    Single,       // one image
    Halves,       // depth image, then IR image
    Merged2Byte,  // rows of depth then IR halves, dealt 2 bytes at a time into two halves
    Chunks480,    // 480-byte chunks of depth and IR taken in turn
    RowPairs,     // a depth row, then an IR row
    RowHalves,    // rows of 1920 bytes: 960 of depth, then 960 of IR (0x44, 0x49)
};

struct TofKind {
    uint8_t typeId;
    Packing packing;
    Arrangement arrangement;
    bool depth;
    bool ir;
    int height;  // 480 or 360; width is 640
    bool multiRange;
    uint32_t payloadBytes;
};

// Every ToF block kind the camera can send (0x44 and 0x49 twice: depth only, depth and IR).
const std::vector<TofKind>& tofKinds();
const TofKind* findTofKind(uint8_t typeId, bool withIr);

namespace pack {
void raw12(const uint16_t* codes, std::size_t n, uint8_t* out);
void be12(const uint16_t* codes, std::size_t n, uint8_t* out);
// Four samples into 3 bytes of each half of out (n * 3 / 2 bytes in all).
void split(const uint16_t* codes, std::size_t n, uint8_t* out);
// Little-endian 16-bit; the top 4 bits carry flags the decoder must ignore.
void le16(const uint16_t* codes, std::size_t n, uint8_t* out);
std::size_t packedBytes(Packing packing, std::size_t n);
}  // namespace pack

class TofBlockWriter {
public:
    // Writes one block (head and payload). depthCodes and irCodes hold 640 x kind.height codes;
    // for 0x4F depthMm holds 640 x 480 millimetres instead of codes. Returns the bytes written, or
    // 0 when out is too small.
    std::size_t write(const TofKind& kind, const uint16_t* depthCodes, const uint16_t* irCodes,
                      const uint16_t* depthMm, uint8_t rangeByte, uint8_t* out, std::size_t capacity);

private:
    std::vector<uint8_t> depthPacked_;
    std::vector<uint8_t> irPacked_;
};

}  // namespace vcam
