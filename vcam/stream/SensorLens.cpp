/*
 * Builds the pinholes of the two sensors and of the smaller images read from them, and turns a
 * distance along the optical axis into the ray length a time-of-flight pixel reports.
 */
#include "SensorLens.h"

#include <cmath>

namespace vcam {

Pinhole depthLens() {
    return Pinhole{520.0f, 520.0f, 320.0f, 240.0f};
}

Pinhole colourLens() {
    return Pinhole{1560.0f, 1560.0f, 960.0f, 540.0f};
}

Pinhole depthPinholeFor(int height) {
    Pinhole p = depthLens();
    p.cy -= static_cast<float>(kDepthSensorHeight - height) / 2.0f;
    return p;
}

// A 1440 x 1080 image gives scale 1 and cutWidth 480, so cx becomes 960 - 240 = 720. Images in
// 16:9, such as 1280 x 720, cut nothing: cx = 960 * 0.667 = 640.
Pinhole colourPinholeFor(int width, int height) {
    const Pinhole sensor = colourLens();
    const float scale = static_cast<float>(height) / kColourSensorHeight;
    const float cutWidth = static_cast<float>(kColourSensorWidth) - static_cast<float>(width) / scale;
    Pinhole p;
    p.fx = sensor.fx * scale;
    p.fy = sensor.fy * scale;
    p.cx = (sensor.cx - cutWidth / 2.0f) * scale;
    p.cy = sensor.cy * scale;
    return p;
}

// At the principal point x = y = 0, so the result equals axialMm; off-axis pixels get a longer
// path.
float pathLength(float u, float v, const Pinhole& p, float axialMm) {
    const float x = (u - p.cx) / p.fx;
    const float y = (v - p.cy) / p.fy;
    return axialMm * std::sqrt(1.0f + x * x + y * y);
}

}  // namespace vcam
