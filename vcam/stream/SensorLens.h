// The lenses of the camera's two sensors: the pinholes the scene is rendered through, and the
// calibration the camera stores for them. The depth sensor is 640 x 480; its 360-row modes read
// the central band. The colour sensor is 1920 x 1080; smaller images are scaled to their height
// and cut to their width about the centre.
#pragma once

namespace vcam {

struct Pinhole {
    float fx = 520.0f;
    float fy = 520.0f;
    float cx = 320.0f;
    float cy = 240.0f;
};

constexpr int kDepthSensorWidth = 640;
constexpr int kDepthSensorHeight = 480;
constexpr int kColourSensorWidth = 1920;
constexpr int kColourSensorHeight = 1080;

// The whole sensors.
Pinhole depthLens();
Pinhole colourLens();
// A depth image of the given height (480, or 360 for the central band), 640 wide.
Pinhole depthPinholeFor(int height);
// A colour image of the given size.
Pinhole colourPinholeFor(int width, int height);

// Length of the ray from the lens to the point that pixel (u, v) sees at the given distance along
// the optical axis: what a time-of-flight sensor measures.
float pathLength(float u, float v, const Pinhole& p, float axialMm);

}  // namespace vcam
