// Points and colours of the 3D view from one depth frame, without OpenGL: sampling, the depth
// window, the reference plane and the choice of colouring.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "FalseColour.h"
#include "morvex_api.h"

struct CloudIntrinsics {
    float invFx = 1.0f;
    float invFy = 1.0f;
    float cx = 0.0f;
    float cy = 0.0f;
};
// A failed read, a focal length of 0 or a value that is not finite falls back to the defaults.
CloudIntrinsics cloudIntrinsics(const MxCameraParameters& p, bool readOk);

// The pixel stride of the cloud from the settings; a value below 1 would never advance the loops.
constexpr int kDefaultSampleStep = 2;
int sampleStepOf(int configured);
// The stride for an image: as sampleStepOf, at most the image's larger side (one point per row and
// column), so the counts of sampled rows and columns cannot overflow.
int sampleStepFor(int configured, const cv::Size& image);

struct CloudSwitches {
    bool rgbColour = false;  // "Point Cloud + RGB"
    int dataMode = 0;
    int slopeMin = 250;
    int slopeMax = 1450;
    int maxColorValue = 1450;
    int depthRangeIndex = 0;
};

enum class CloudColouring { Rgb, Ir, FalseColour };
CloudColouring cloudColouring(const CloudSwitches& sw);
// Depth of the plane Z = 0, the centre of rotation.
float cloudReferenceDepth(const CloudSwitches& sw);

struct CloudPoint {
    // Left unset: the builder sizes its output once per frame and writes every point it keeps.
    CloudPoint() {}
    float x, y, z;
    float r, g, b;
};


class PointCloudBuilder {
public:
    // Fills out (cleared first; its storage is reused from frame to frame). Returns false, with no
    // points, when the colouring's image is empty or not the size of the depth image, or when the
    // depth is empty.
    bool build(const cv::Mat& depth, const cv::Mat& ir, const cv::Mat& rgb, const CloudSwitches& sw,
               const CloudIntrinsics& k, int step, std::vector<CloudPoint>& out);

private:
    LevelScale levelScale_{0, 0};
    bool levelBuilt_ = false;
    std::vector<uint8_t> level_;
    // Per sampled column, column - cx.
    std::vector<float> columnTerm_;
};
