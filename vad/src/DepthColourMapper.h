// Mapping between the depth (and IR) image and the colour image through the two cameras'
// intrinsics and the rigid motion from the depth camera to the colour camera.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "CameraModel.h"
#include "ScratchBuffer.h"

namespace vad {

struct MappingSetup {
    CameraModel depth;  // as set, scaled to each image here
    CameraModel colour;
    cv::Matx33d rotation = cv::Matx33d::eye();
    cv::Vec3d translation = cv::Vec3d(0, 0, 0);
    bool depthUndistorted = false;   // depth images already follow the pinhole model
    bool colourUndistorted = false;  // colour images already follow the pinhole model
    bool axialDepth = false;         // samples are distances along the axis, else along the ray
};

class DepthColourMapper {
public:
    // For each depth pixel the colour it sees; at the depth image's size, 0 where unseen.
    int depthToColour(const VadImage& depth, const VadImage& colour, VadImage& mappedColour,
                      const MappingSetup& setup);
    // Depth (millimetres along the colour camera's axis) and IR seen by each colour pixel; at the
    // colour image's size, 0 where no depth sample lands. Either output may be null.
    int colourToDepth(const VadImage& colour, const VadImage& depth, const VadImage* ir,
                      VadImage* mappedDepth, VadImage* mappedIr, const MappingSetup& setup);
    // The IR image taken to lie on a plane at the given distance.
    int colourToIrOnPlane(const VadImage& colour, const VadImage& ir, uint16_t distance, VadImage& mappedIr,
                          const MappingSetup& setup);

private:
    // Per depth pixel: its ray at unit depth turned into the colour camera's orientation, and
    // the factor from distance along the ray to distance along the depth camera's axis.
    struct Rays {
        CameraModel camera;
        bool undistorted = false;
        cv::Matx33d rotation;
        std::vector<float> x, y, z, axial;
    };
    const Rays& rays(const CameraModel& camera, bool undistorted, const cv::Matx33d& rotation);
    template <class T>
    void splat(const VadImage& depth, const T* ir, const Rays& rays, const MappingSetup& setup,
               const CameraModel& depthCamera, const CameraModel& colourCamera, uint16_t* z, T* irOut) const;

    Rays rays_;
    ScratchBuffer zbuffer_;
    ScratchBuffer plane_;
};

}  // namespace vad
