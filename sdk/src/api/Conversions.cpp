/*
 * Converts between depth pixels and 3-D points with the pinhole parameters fx, fy, cx, cy, one
 * caller array entry at a time. It also turns a whole 16-bit depth frame into points through a
 * precomputed table of two factors per sensor pixel, and rescales the colour sensor's parameters
 * to a smaller colour resolution.
 */
#include "Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/LogCustom.h"
#include "session/BaseSession.h"

namespace api {

namespace {
struct Pinhole {
    double fx, fy, cx, cy;
};

// The copy is filled in even when refused; a zero focal length is refused because depthToWorld
// divides by it.
bool pinholeOf(const MxCameraParameters& params, Pinhole* p) {
    *p = Pinhole{params.fx, params.fy, params.cx, params.cy};
    if (p->fx == 0.0 || p->fy == 0.0 || !std::isfinite(p->fx) || !std::isfinite(p->fy) ||
        !std::isfinite(p->cx) || !std::isfinite(p->cy)) {
        MX_LOG("camera parameters fx:%f fy:%f cx:%f cy:%f are not usable.\n", p->fx, p->fy, p->cx, p->cy);
        return false;
    }
    return true;
}

// A pixel coordinate, truncated toward zero; false when it has no 32-bit value.
bool toPixel(double v, int32_t* out) {
    // The bounds lie one past the 32-bit range because truncation toward zero follows:
    // -2147483648.9 still becomes INT32_MIN, while -2147483649.0 is refused.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return false;
    *out = static_cast<int32_t>(v);
    return true;
}
}  // namespace

int depthToWorld(const MxDepthVector3* depth, MxVector3f* world, int32_t count,
                 const MxCameraParameters& params) {
    if (count < 0) {
        MX_LOG("count:%d is invalid.\n", count);
        return MX_STATUS_INVALID_ARGUMENT;
    }
    Pinhole p;
    if (!pinholeOf(params, &p)) return MX_STATUS_INVALID_ARGUMENT;
    // Each point is x = (u - cx) / fx * z and y = (v - cy) / fy * z, with z kept: u 420, cx 320,
    // fx 500 and z 1000 give x 200, computed in double and stored as float.
    for (int32_t i = 0; i < count; ++i) {
        const MxDepthVector3 d = depth[i];
        const double z = d.depthZ;
        world[i].x = static_cast<float>((d.depthX - p.cx) / p.fx * z);
        world[i].y = static_cast<float>((d.depthY - p.cy) / p.fy * z);
        world[i].z = static_cast<float>(z);
    }
    return MX_STATUS_OK;
}

int worldToDepth(const MxVector3f* world, MxDepthVector3* depth, int32_t count,
                 const MxCameraParameters& params) {
    if (count < 0) {
        MX_LOG("count:%d is invalid.\n", count);
        return MX_STATUS_INVALID_ARGUMENT;
    }
    const Pinhole p{params.fx, params.fy, params.cx, params.cy};
    int32_t unmapped = 0;
    for (int32_t i = 0; i < count; ++i) {
        const MxVector3f w = world[i];
        const double x = w.x, y = w.y, z = w.z;
        // A point without a pixel (z = 0, or a projection outside 32 bits) is the zero point; the
        // others are still converted.
        MxDepthVector3 out{0, 0, 0};
        int32_t column = 0, row = 0;
        // Projection is column = x / z * fx + cx: x 200, z 1000, fx 500 and cx 320 give column
        // 420. Only a finite, non-zero z can give a pixel.
        if (z != 0.0 && std::isfinite(z) && toPixel(x / z * p.fx + p.cx, &column) &&
            toPixel(y / z * p.fy + p.cy, &row)) {
            out.depthX = column;
            out.depthY = row;
            // The 16-bit depth saturates instead of wrapping.
            out.depthZ = static_cast<uint16_t>(std::clamp(std::trunc(z), 0.0, 65535.0));
        } else {
            ++unmapped;
        }
        depth[i] = out;
    }
    if (unmapped != 0)
        MX_LOG("%d of %d world points have no pixel (z = 0 or out of range).\n", unmapped, count);
    return MX_STATUS_OK;
}

int depthFrameToWorld(const DepthToWorldTable& table, const MxFrame& frame, MxVector3f* world) {
    const int width = frame.width;
    const int height = frame.height;
    const uint32_t dataLen = frame.dataLen;
    const uint8_t* data = frame.pFrameData;
    // The width must match the table exactly, since the factors are laid out row by row at the
    // table's width; only the height may be smaller.
    if (width <= 0 || height <= 0 || width != table.width || height > table.height) {
        MX_LOG("frame %dx%d does not fit the %dx%d factor table.\n", width, height, table.width,
               table.height);
        return MX_STATUS_INVALID_SIZE;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (dataLen < pixels * 2) {
        MX_LOG("frame %dx%d holds %u bytes, not %zu.\n", width, height, dataLen, pixels * 2);
        return MX_STATUS_INVALID_SIZE;
    }
    // A frame lower than the sensor is the sensor's central band.
    const std::size_t firstFactor = static_cast<std::size_t>((table.height - height) / 2) * width * 2;
    const double* factors = table.factors.data() + firstFactor;
    for (std::size_t i = 0; i < pixels; ++i) {
        uint16_t d;
        std::memcpy(&d, data + 2 * i, sizeof d);
        // Depths 0 and 0xFFFF carry no distance and give the zero point. Samples are read with
        // memcpy in the machine's byte order, so unaligned frame data is fine.
        if (d == 0 || d == 0xFFFF) {
            world[i] = MxVector3f{0.0f, 0.0f, 0.0f};
        } else {
            world[i] = MxVector3f{static_cast<float>(d * factors[2 * i]),
                                  static_cast<float>(d * factors[2 * i + 1]), static_cast<float>(d)};
        }
    }
    return MX_STATUS_OK;
}

void scaleColourParameters(MxCameraParameters* params, int16_t code) {
    double fx = params->fx, fy = params->fy, cx = params->cx, cy = params->cy;
    auto scale = [&](double s) {
        fx *= s;
        fy *= s;
        cx *= s;
        cy *= s;
    };
    switch (code) {
        case MxRGB_1280_720:
            scale(2.0 / 3.0);
            break;
        case MxRGB_640_360:
            scale(1.0 / 3.0);
            break;
        // Scaling by 1/3 turns 1920x1080 into 640x360. Moving cx left by 80 ((640 - 480) / 2)
        // crops the central 480x360, and 4/3 then stretches it to 640x480: cx 960 becomes 320,
        // then 240, then 320.
        case MxRGB_640_480:
            // The 4:3 window of the 640x360 image, shown at 640x480.
            scale(1.0 / 3.0);
            cx -= 80.0;
            scale(4.0 / 3.0);
            break;
        default:
            break;
    }
    params->fx = fx;
    params->fy = fy;
    params->cx = cx;
    params->cy = cy;
}

}  // namespace api
