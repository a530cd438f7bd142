// Pinhole conversions between depth pixels and world points, and the scaling of the colour
// sensor's parameters to the colour resolution in use.
#pragma once

#include <cstdint>

#include "morvex_api.h"

struct DepthToWorldTable;

namespace api {

// Public status codes. params must not be null.
int depthToWorld(const MxDepthVector3* depth, MxVector3f* world, int32_t count,
                 const MxCameraParameters& params);
// A point that has no pixel (z = 0, or a pixel outside the 32-bit range) becomes (0, 0, 0) and
// the result is -4; the other points are converted all the same.
int worldToDepth(const MxVector3f* world, MxDepthVector3* depth, int32_t count,
                 const MxCameraParameters& params);
// A frame as wide as the table and at most as high; a lower frame is the table's central band.
// Every one of the frame's width x height points is written. -15 for a frame that does not fit.
int depthFrameToWorld(const DepthToWorldTable& table, const MxFrame& frame, MxVector3f* world);
// fx, fy, cx, cy of the colour sensor (calibrated at 1920x1080) at the resolution of code.
void scaleColourParameters(MxCameraParameters* params, int16_t code);

}  // namespace api
