// What the pipeline takes from its session when the stream mode is set.
#pragma once

#include <array>
#include <cstdint>

#include "morvex_api.h"

using RangeOffsetBytes = std::array<uint8_t, 19>;
using Intrinsics = std::array<double, 9>;  // 3x3, row by row: fx 0 cx / 0 fy cy / 0 0 1

struct StreamMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
};

// Plane-correction parameters read from the camera; the session owns the buffer.
struct PlaneCorrection {
    bool valid = false;
    uint16_t value = 0;
    const uint8_t* params = nullptr;
    uint32_t paramBytes = 0;
    uint32_t extra = 0;
};

struct PipelineConfig {
    int32_t deviceType = 0;
    char serialNumber[64] = {};
    uint8_t dataMode = 0;
    int16_t orientation = -1;
    Intrinsics depthIntrinsics{};
    Intrinsics colourIntrinsics{};
    StreamMode colourStream{1280, 720, 30};
    StreamMode depthStream{640, 480, 30};
    MxMeasuringRange measuringRanges[3] = {};
    RangeOffsetBytes rangeOffsets[3] = {};
    MxWDROutputMode wdrMode = {};
    uint16_t fusionThreshold[2] = {0, 0};
    PlaneCorrection planeCorrection;
};
