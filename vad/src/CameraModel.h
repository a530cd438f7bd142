// Pinhole camera with lens distortion (the coefficient order of OpenCV: k1, k2, p1, p2, k3, k4,
// k5, k6), described for an image of a given size.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace vad {

struct CameraModel {
    bool set = false;
    double fx = 0, fy = 0, cx = 0, cy = 0;
    int32_t width = 0, height = 0;
    double distortion[8] = {};

    bool distorted() const {
        for (double d : distortion)
            if (d != 0.0) return true;
        return false;
    }

    // The same camera for an image of another size (the matrix scales with it).
    CameraModel scaledTo(int32_t w, int32_t h) const {
        CameraModel m = *this;
        if (width > 0 && height > 0 && (w != width || h != height)) {
            const double sx = static_cast<double>(w) / width;
            const double sy = static_cast<double>(h) / height;
            m.fx *= sx;
            m.cx *= sx;
            m.fy *= sy;
            m.cy *= sy;
        }
        m.width = w;
        m.height = h;
        return m;
    }

    cv::Matx33d matrix() const { return cv::Matx33d(fx, 0, cx, 0, fy, cy, 0, 0, 1); }
    cv::Mat coefficients() const { return cv::Mat(1, 8, CV_64F, const_cast<double*>(distortion)).clone(); }

    bool operator==(const CameraModel& o) const {
        if (set != o.set || fx != o.fx || fy != o.fy || cx != o.cx || cy != o.cy || width != o.width ||
            height != o.height)
            return false;
        for (int i = 0; i < 8; ++i)
            if (distortion[i] != o.distortion[i]) return false;
        return true;
    }
    bool operator!=(const CameraModel& o) const { return !(*this == o); }

    // A normalised ideal point moved as the lens moves it.
    void distort(double x, double y, double& xd, double& yd) const {
        const double* k = distortion;
        const double r2 = x * x + y * y;
        const double radial =
            (1 + ((k[4] * r2 + k[1]) * r2 + k[0]) * r2) / (1 + ((k[7] * r2 + k[6]) * r2 + k[5]) * r2);
        xd = x * radial + 2 * k[2] * x * y + k[3] * (r2 + 2 * x * x);
        yd = y * radial + k[2] * (r2 + 2 * y * y) + 2 * k[3] * x * y;
    }
};

}  // namespace vad
