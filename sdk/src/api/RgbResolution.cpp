/*
 * Converts between colour resolution codes and pixel sizes in three ways: a code to a lens record,
 * an exact size to a code, and a frame mode to a code by testing one dimension at a time. Only
 * four sizes are known: 1920x1080, 1280x720, 640x480 and 640x360.
 */
#include "RgbResolution.h"

namespace api {

LensRecord lensForResolution(int32_t code) {
    uint16_t width = 1920, height = 1080;
    switch (code) {
        case MxRGB_1280_720:
            width = 1280;
            height = 720;
            break;
        case MxRGB_640_480:
            width = 640;
            height = 480;
            break;
        case MxRGB_640_360:
            width = 640;
            height = 360;
            break;
        default:
            break;
    }
    // Only width and height vary with the code; the other four fields are the same for every
    // resolution.
    return LensRecord{2, 1, width, height, 30, 2};
}

bool resolutionOfSize(uint16_t width, uint16_t height, int16_t* code) {
    struct Size {
        uint16_t width, height;
        int16_t code;
    };
    static constexpr Size kSizes[] = {{1920, 1080, MxRGB_1920_1080},
                                      {1280, 720, MxRGB_1280_720},
                                      {640, 480, MxRGB_640_480},
                                      {640, 360, MxRGB_640_360}};
    for (const Size& s : kSizes) {
        if (s.width == width && s.height == height) {
            *code = s.code;
            return true;
        }
    }
    return false;
}

int32_t resolutionOfFrameMode(const MxFrameMode& mode) {
    if (mode.resolutionWidth == 1920) return MxRGB_1920_1080;
    if (mode.resolutionWidth == 1280) return MxRGB_1280_720;
    // Width is tested before height, so a 1280x480 mode gives MxRGB_1280_720, and a 640x720 mode
    // falls through to 1920x1080.
    if (mode.resolutionHeight == 480) return MxRGB_640_480;
    if (mode.resolutionHeight == 360) return MxRGB_640_360;
    return MxRGB_1920_1080;
}

}  // namespace api
