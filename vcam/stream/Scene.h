// A synthetic scene of known geometry seen by the camera: a wall, a floor and boxes standing on
// it. Geometry is in millimetres, depth along the optical axis; the rendered depth image holds
// what a time-of-flight sensor measures, the path length along each pixel's ray; IR is an
// amplitude image.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/SensorLens.h"

namespace vcam {

struct Box {
    float x0, x1;  // left, right (mm, + to the right)
    float y0, y1;  // top, bottom (mm, + downwards)
    float z0, z1;  // near, far face (mm)
    float reflectivity;
};

class Scene {
public:
    // The default room: a wall at 1500 mm, the floor 600 mm below the camera, three boxes.
    Scene();
    // A room for the multi-range modes: a wall at 6000 mm (beyond the mid ranges) and boxes at 500, 700, 1100
    // and 2150 mm, so the near, mid and far ranges and the zones between them each see a part of it.
    static Scene deepRoom();

    float wallDistance = 1500.0f;
    float floorDepth = 600.0f;  // camera height above the floor
    float wallReflectivity = 0.5f;
    float floorReflectivity = 0.3f;
    std::vector<Box> boxes;

    // The depth sensor's pinhole for a 640-wide image of the given height (480 or 360).
    static Pinhole pinholeFor(int height) { return depthPinholeFor(height); }

    // Distance along the optical axis of what pixel (u, v) sees, and its reflectivity.
    float depthAt(float u, float v, const Pinhole& p, float* reflectivity = nullptr) const;
    // Distance along pixel (u, v)'s ray to what it sees.
    float pathAt(float u, float v, const Pinhole& p, float* reflectivity = nullptr) const;
    // 12-bit amplitude of what pixel (u, v) sees.
    uint16_t amplitudeAt(float u, float v, const Pinhole& p) const;

    // Whole path-length and amplitude images of the depth sensor, row by row.
    void render(int width, int height, std::vector<float>& pathMm, std::vector<uint16_t>& amplitude) const;
    // 24-bit R,G,B image of the room.
    void renderColour(int width, int height, std::vector<uint8_t>& rgb) const;
    // Writes frameNumber into the top-left corner as 16 black or white squares (most significant
    // bit first), readable after lossy compression.
    static void stampFrameNumber(uint8_t* rgb, int width, int height, uint32_t frameNumber);

    // 12-bit amplitude of a surface at that distance.
    static uint16_t amplitudeOf(float distanceMm, float reflectivity);
    // Reads the frame number back from the squares of a luma (or green) plane.
    static uint32_t readFrameNumber(const uint8_t* plane, int width, int height, int pixelStride);
    static int codeSquareSize(int width);
};

}  // namespace vcam
