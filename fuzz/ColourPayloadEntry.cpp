#include <cstring>
#include <memory>
#include <vector>

#include "FuzzEntries.h"
#include "pipeline/RgbDecode.h"
#include "support/IdleProducer.h"

namespace morvexfuzz {
namespace {

struct Decoder {
    Decoder() : vad(Get_APIVadAdiRuvuvoz()), rgb(&producer, vad.get()) {}
    std::unique_ptr<APIVadAdiRuvuvoz> vad;
    IdleProducer producer;
    RgbDecode rgb;
    std::vector<uint8_t> block = std::vector<uint8_t>(2073600);  // the raw colour frame's room
};

}  // namespace

// Byte 0: the colour stream, byte 1: the colour format and orientation, byte 2: the block kind;
// the rest is the block's payload, as the raw colour frame carries it.
int colourPayload(const uint8_t* data, std::size_t size) {
    // Made once and never destroyed (its queue logs when it goes, and the log may be gone at exit).
    static Decoder& d = *new Decoder;
    if (size < 3 || size - 3 + 5 > d.block.size()) return 0;
    static const StreamMode kStreams[] = {{1920, 1080, 30}, {1280, 720, 30}, {640, 480, 30}, {640, 360, 30}};
    static const uint8_t kKinds[] = {0x25, 0x31, 0x32, 0x33};
    const StreamMode& stream = kStreams[data[0] % 4];
    const int16_t orientation = static_cast<int16_t>(data[1] % 4) - 1;
    d.rgb.SetMode(stream, Intrinsics{1000, 0, 960, 0, 1000, 540, 0, 0, 1}, orientation);
    d.rgb.setRotation(orientation);
    const int32_t format = data[1] & 0x10 ? 3 : 4;

    const uint32_t payload = static_cast<uint32_t>(size - 3);
    d.block[0] = kKinds[data[2] % 4];
    for (int i = 0; i < 4; ++i)
        d.block[1 + i] = uint8_t(payload >> (8 * i));
    std::memcpy(d.block.data() + 5, data + 3, payload);

    Frame* frame = d.rgb.colourQueue().AllocFrame(kFrameColour);
    if (frame == nullptr) return 0;
    d.rgb.DecodeRGB(d.block.data(), payload + 5, *frame);
    check(frame->dataLen <= frame->capacity, "decoded colour within its frame");
    if (frame->dataLen != 0) {
        d.rgb.postDecode(*frame, format);
        check(uint64_t{frame->width} * frame->height * 3 <= frame->capacity, "colour image within its frame");
        d.rgb.sizeAccepted(*frame);
    }
    d.rgb.colourQueue().FreeFrame(frame);
    return 0;
}

}  // namespace morvexfuzz
