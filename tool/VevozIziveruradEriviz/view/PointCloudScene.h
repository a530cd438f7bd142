// Camera and scene model behind one camera's 3D view: camera angles and distance, the projection and
// model-view matrices, and the points of the latest depth frame drawn with fixed-function OpenGL.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "CloudEnvironment.h"
#include "Matrix4.h"
#include "PointCloudBuilder.h"

class PointCloudScene {
public:
    explicit PointCloudScene(const CloudEnvironment& env);

    // Reads the sampling step and the depth intrinsics once.
    void setFrameSource(CloudFrameSource* source);
    void initGL();
    void setWindowSize(int width, int height);
    void draw();

    void rotateCamera(int x, int y);
    void panView(int x, int y);
    void zoomCamera(int steps);
    void resetCamera();
    void setMousePosition(int x, int y);

    float pitch() const { return pitch_; }
    float yaw() const { return yaw_; }
    float distance() const { return distance_; }
    int sampleStep() const { return step_; }
    const CloudIntrinsics& intrinsics() const { return intrinsics_; }
    const Matrix4& projection() const { return projection_; }
    const Matrix4& modelView() const { return modelView_; }
    // Points of the last paint.
    const std::vector<CloudPoint>& points() const { return points_; }

private:
    void drawScene();
    void updateModelViewMatrix();
    void setupLights();
    void drawPointCloud();
    void setViewportAndMatrices();
    void setPerspective(float fovY, float aspect, float n, float f);

    const CloudEnvironment& env_;
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    int mouseX_ = 0;
    int mouseY_ = 0;
    float bgColor_[4] = {0, 0, 0, 0};
    Matrix4 model_;
    Matrix4 view_;
    Matrix4 modelView_;
    Matrix4 projection_;
    CloudFrameSource* source_ = nullptr;
    float pitch_ = 0.0f;
    float yaw_ = 0.0f;
    float distance_ = 10.0f;
    cv::Mat depth_;
    cv::Mat ir_;
    cv::Mat rgb_;
    CloudIntrinsics intrinsics_;
    int step_ = kDefaultSampleStep;
    PointCloudBuilder builder_;
    std::vector<CloudPoint> points_;
};
