/*
 * Renders a synthetic room analytically by casting one pinhole ray per pixel. depthAt finds the
 * nearest of the wall plane, the floor plane and the axis-aligned boxes, along with that surface's
 * reflectivity. pathAt turns that depth into a distance along the ray, and amplitudeOf applies
 * inverse-square falloff. render fills the depth sensor's path and amplitude images. renderColour
 * shades the colour image once per 4×4 block, and stampFrameNumber/readFrameNumber write and read
 * a 16-bit frame counter as squares in the top-left corner.
 */
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vcam {

namespace {
// Only the low 16 bits of a frame number are stamped and read back.
constexpr int kCodeBits = 16;
}

Scene::Scene() {
    boxes.push_back(Box{-450.0f, -150.0f, 300.0f, 600.0f, 900.0f, 1200.0f, 0.8f});
    boxes.push_back(Box{100.0f, 400.0f, 200.0f, 600.0f, 1050.0f, 1300.0f, 0.7f});
    boxes.push_back(Box{-100.0f, 50.0f, 450.0f, 600.0f, 700.0f, 850.0f, 0.9f});
}

Scene Scene::deepRoom() {
    Scene scene;
    scene.wallDistance = 6000.0f;
    scene.boxes = {Box{100.0f, 250.0f, -200.0f, -50.0f, 500.0f, 550.0f, 0.9f},
                   Box{-450.0f, -150.0f, 300.0f, 600.0f, 700.0f, 900.0f, 0.8f},
                   Box{100.0f, 400.0f, 200.0f, 600.0f, 1100.0f, 1300.0f, 0.7f},
                   Box{-600.0f, 600.0f, -700.0f, -100.0f, 2150.0f, 2400.0f, 0.6f}};
    return scene;
}

float Scene::depthAt(float u, float v, const Pinhole& p, float* reflectivity) const {
    // Ray direction per millimetre of depth, so the point at depth t is (dx·t, dy·t, t).
    const float dx = (u - p.cx) / p.fx;
    const float dy = (v - p.cy) / p.fy;
    float best = wallDistance;
    float refl = wallReflectivity;
    // The floor is the plane y = floorDepth (y grows downwards) and is hit only by rays pointing
    // down, e.g. dy = 0.5 hits at 1200 mm, nearer than the 1500 mm wall.
    if (dy > 0.0f && floorDepth / dy < best) {
        best = floorDepth / dy;
        refl = floorReflectivity;
    }
    // Ray (dx*t, dy*t, t): slab test per box; t is the depth itself.
    for (const Box& b : boxes) {
        // The interval starts as the box's z-slab because the ray parameter is the depth itself.
        float t0 = b.z0;
        float t1 = b.z1;
        bool hit = true;
        const float d[2] = {dx, dy};
        const float lo[2] = {b.x0, b.y0};
        const float hi[2] = {b.x1, b.y1};
        for (int axis = 0; axis < 2 && hit; ++axis) {
            if (d[axis] > -1e-9f && d[axis] < 1e-9f) {
                // A ray parallel to this axis stays at coordinate 0 and is inside the slab only if
                // 0 lies in [lo, hi].
                hit = lo[axis] <= 0.0f && 0.0f <= hi[axis];
                continue;
            }
            // Entry and exit depths of this slab; they swap when the direction is negative.
            float a = lo[axis] / d[axis];
            float c = hi[axis] / d[axis];
            if (a > c) {
                const float tmp = a;
                a = c;
                c = tmp;
            }
            if (a > t0) t0 = a;
            if (c < t1) t1 = c;
        }
        // A non-empty overlap means the box is hit at its entry depth t0, which wins only if
        // nearer than anything found so far.
        if (hit && t0 <= t1 && t0 < best) {
            best = t0;
            refl = b.reflectivity;
        }
    }
    if (reflectivity != nullptr) *reflectivity = refl;
    return best;
}

float Scene::pathAt(float u, float v, const Pinhole& p, float* reflectivity) const {
    return pathLength(u, v, p, depthAt(u, v, p, reflectivity));
}

uint16_t Scene::amplitudeOf(float distanceMm, float reflectivity) {
    const float z = distanceMm / 1000.0f;
    // With z in metres, z² is floored at 0.01 (100 mm) and the result capped at 12 bits; e.g. 1500
    // mm at 0.5 gives 600 / 2.25 = 266.
    const float a = 1200.0f * reflectivity / std::max(z * z, 0.01f);
    return static_cast<uint16_t>(std::min(a, 4095.0f));
}

uint16_t Scene::amplitudeAt(float u, float v, const Pinhole& p) const {
    float refl = 0.0f;
    const float path = pathAt(u, v, p, &refl);
    return amplitudeOf(path, refl);
}

void Scene::render(int width, int height, std::vector<float>& pathMm,
                   std::vector<uint16_t>& amplitude) const {
    const Pinhole p = pinholeFor(height);
    const std::size_t n = static_cast<std::size_t>(width) * height;
    pathMm.resize(n);
    amplitude.resize(n);
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u) {
            float refl = 0.0f;
            // Images are row-major, index v × width + u.
            const std::size_t i = static_cast<std::size_t>(v) * width + u;
            pathMm[i] = pathAt(static_cast<float>(u), static_cast<float>(v), p, &refl);
            amplitude[i] = amplitudeOf(pathMm[i], refl);
        }
}

int Scene::codeSquareSize(int width) {
    // 640 wide gives 16-pixel squares and 1920 gives 48, so the 16 squares span 256 or 768 pixels.
    return std::max(8, width / 40);
}

void Scene::renderColour(int width, int height, std::vector<uint8_t>& rgb) const {
    // The colour camera sees the same room from the same place through its own lens; the room is
    // sampled once per 4x4 block (the colour checks need no finer detail).
    const Pinhole p = colourPinholeFor(width, height);
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    constexpr int kBlock = 4;
    for (int by = 0; by < height; by += kBlock) {
        for (int bx = 0; bx < width; bx += kBlock) {
            float refl = 0.0f;
            const float z =
                depthAt(static_cast<float>(bx + kBlock / 2), static_cast<float>(by + kBlock / 2), p, &refl);
            // Nearer is brighter: 900 mm gives 1.0, 1500 mm gives 0.6, and 2100 mm or more gives
            // 0.2.
            const float shade = std::clamp(1.6f - z / 1500.0f, 0.2f, 1.0f);
            // Red follows reflectivity and blue its complement, so surfaces differ in hue; green
            // carries only the shade.
            const uint8_t r = static_cast<uint8_t>(255.0f * shade * refl);
            const uint8_t g = static_cast<uint8_t>(160.0f * shade);
            const uint8_t b = static_cast<uint8_t>(255.0f * shade * (1.0f - refl));
            // The bounds clip the last block when the size is not a multiple of 4.
            for (int v = by; v < by + kBlock && v < height; ++v) {
                uint8_t* px = &rgb[(static_cast<std::size_t>(v) * width + bx) * 3];
                for (int u = bx; u < bx + kBlock && u < width; ++u, px += 3) {
                    px[0] = r;
                    px[1] = g;
                    px[2] = b;
                }
            }
        }
    }
}

void Scene::stampFrameNumber(uint8_t* rgb, int width, int height, uint32_t frameNumber) {
    const int s = codeSquareSize(width);
    for (int bit = 0; bit < kCodeBits; ++bit) {
        // Bit 0 is the leftmost square and the most significant bit, so frame 5 lights squares 13
        // and 15.
        const bool one = (frameNumber >> (kCodeBits - 1 - bit)) & 1u;
        const uint8_t value = one ? 255 : 0;
        for (int v = 0; v < s && v < height; ++v)
            for (int u = bit * s; u < (bit + 1) * s && u < width; ++u) {
                uint8_t* px = rgb + (static_cast<std::size_t>(v) * width + u) * 3;
                px[0] = px[1] = px[2] = value;
            }
    }
}

// Averages only the central half of each square, away from edges smeared by compression, and reads
// more than 128 as 1. Rows are assumed to be width × pixelStride samples long, so pixelStride 3
// reads one channel of packed R,G,B and 1 reads a luma plane. A square with no pixels inside the
// image reads as 0.
uint32_t Scene::readFrameNumber(const uint8_t* plane, int width, int height, int pixelStride) {
    const int s = codeSquareSize(width);
    uint32_t n = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        long sum = 0;
        int count = 0;
        for (int v = s / 4; v < 3 * s / 4 && v < height; ++v)
            for (int u = bit * s + s / 4; u < bit * s + 3 * s / 4 && u < width; ++u) {
                sum += plane[(static_cast<std::size_t>(v) * width + u) * pixelStride];
                ++count;
            }
        n = (n << 1) | ((count > 0 && sum / count > 128) ? 1u : 0u);
    }
    return n;
}

}  // namespace vcam
