/*
 * Corrects lens distortion in place for IR and colour frames, and applies a grey-world white
 * balance to colour. Each pipeline rebuilds its UndistortTable only when the camera scaled to the
 * frame changes. It samples into its own ScratchBuffer and then copies the result back over the
 * caller's pixels, because the table reads the source while it writes.
 */
#include "ImagePipelines.h"

#include <algorithm>
#include <cstring>

#include "ImageCheck.h"

namespace vad {

int IrPipeline::process(VadImage& ir, const Parameters& p, const Switches& s) {
    // IR is corrected with the depth camera's model; when any condition fails the frame is left
    // untouched and the call still returns 0.
    if (!s.irDistortion || !p.depth.set || !p.depth.distorted()) return 0;
    undistort_.prepare(p.depth.scaledTo(ir.width, ir.height));
    const std::size_t bytes = imageBytes(ir);
    uint8_t* out = scratch_.bytes(bytes);
    if (ir.kind == kVadGray16) {
        undistort_.bilinear16(static_cast<const uint16_t*>(ir.data), reinterpret_cast<uint16_t*>(out));
    } else {
        undistort_.bilinear8(static_cast<const uint8_t*>(ir.data), out, 1);
    }
    // Source and destination must differ while sampling, so the result is written to scratch first
    // and copied back only afterwards.
    std::memcpy(ir.data, out, bytes);
    return 0;
}

int ColourPipeline::process(VadImage& colour, const Parameters& p, const Switches& s) {
    if (s.colourDistortion && p.colour.set && p.colour.distorted()) {
        undistort_.prepare(p.colour.scaledTo(colour.width, colour.height));
        const std::size_t bytes = imageBytes(colour);
        uint8_t* out = scratch_.bytes(bytes);
        undistort_.bilinear8(static_cast<const uint8_t*>(colour.data), out, 3);
        std::memcpy(colour.data, out, bytes);
    }
    if (s.colourCorrection) balanceWhite(static_cast<uint8_t*>(colour.data), pixelCount(colour));
    return 0;
}

void balanceWhite(uint8_t* pixels, std::size_t count) {
    uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += pixels[i * 3 + c];
    // A channel that sums to zero would divide by zero, so such an image is left as it is.
    if (sum[0] == 0 || sum[1] == 0 || sum[2] == 0) return;
    const double grey = (static_cast<double>(sum[0]) + sum[1] + sum[2]) / 3.0;
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c) {
        // Example: channel sums 100, 200 and 300 give grey 200 and gains 2, 1 and 0.667; each gain
        // is clamped to [0.5, 2].
        const double gain = std::clamp(grey / static_cast<double>(sum[c]), 0.5, 2.0);
        for (int v = 0; v < 256; ++v)
            table[c][v] = static_cast<uint8_t>(std::min(255.0, v * gain + 0.5));
    }
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            pixels[i * 3 + c] = table[c][pixels[i * 3 + c]];
}

}  // namespace vad
