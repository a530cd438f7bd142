/*
 * Drives one camera's 3D view. setFrameSource fixes the sampling step and intrinsics, and the
 * mouse handlers change yaw, pitch and distance, but only while g_pointCloudViewMode is 1. On each
 * paint, draw clears the buffers, rebuilds the model-view from those angles, fetches the source's
 * latest frames, turns them into points with the builder and sends them as GL_POINTS. The
 * viewport, projection and model-view are loaded after the points, so each paint renders with the
 * matrices of the paint before it. points_ keeps the last built cloud for readers.
 */
#include "PointCloudScene.h"

#include <GL/gl.h>

#include "ViewGlobals.h"

PointCloudScene::PointCloudScene(const CloudEnvironment& env) : env_(env) {}

void PointCloudScene::setFrameSource(CloudFrameSource* source) {
    source_ = source;
    // Read here and not per frame, so a changed setting applies only at the next setFrameSource;
    // sampleStepOf keeps the stride usable for the loops.
    step_ = sampleStepOf(env_.sampleStep());
    MxCameraParameters params{};
    // Without a source, or when the parameters cannot be read, ok is false and cloudIntrinsics
    // falls back to the defaults.
    const bool ok = source_ && env_.depthParameters(source_->cameraIndex(), &params);
    intrinsics_ = cloudIntrinsics(params, ok);
}

void PointCloudScene::initGL() {
    glShadeModel(GL_SMOOTH);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glClearColor(bgColor_[0], bgColor_[1], bgColor_[2], bgColor_[3]);
    glClearStencil(0);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glPointSize(env_.pointSize());
    // The view starts with a tilt of -4; resetCamera later sets pitch back to 0.
    pitch_ = -4.0f;
}

void PointCloudScene::setWindowSize(int width, int height) {
    viewWidth_ = width;
    viewHeight_ = height;
}

void PointCloudScene::setMousePosition(int x, int y) {
    mouseX_ = x;
    mouseY_ = y;
}

void PointCloudScene::rotateCamera(int x, int y) {
    // Outside mode 1 the stored mouse position is not moved either, so the next drag measures from
    // the last setMousePosition or accepted move.
    if (g_pointCloudViewMode.load() != 1) return;
    const int dx = x - mouseX_;
    const int dy = y - mouseY_;
    mouseX_ = x;
    mouseY_ = y;
    // Five pixels of drag make one unit of angle: a 25-pixel move to the right adds 5 to yaw_.
    yaw_ += dx / 5.0f;
    pitch_ += dy / 5.0f;
}

void PointCloudScene::panView(int x, int y) {
    // The click becomes the viewport origin's offset from the view's centre. In an 800x600 view, a
    // click at (500, 200) gives offsets (100, 100); y is flipped because GL counts from the
    // bottom.
    g_panOffsetX = x - g_glViewWidth.load() / 2;
    g_panOffsetY = g_glViewHeight.load() / 2 - y;
}

void PointCloudScene::zoomCamera(int steps) {
    if (g_pointCloudViewMode.load() != 1) return;
    // Positive steps bring the camera closer: distance 10 and 3 steps give 7.
    distance_ -= static_cast<float>(steps);
}

void PointCloudScene::resetCamera() {
    yaw_ = 0.0f;
    pitch_ = 0.0f;
    distance_ = 10.0f;
}

void PointCloudScene::draw() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (g_pointCloudViewMode.load() == 1) drawScene();
    // Loaded after the points: each paint draws with what the paint before it left.
    setViewportAndMatrices();
}

void PointCloudScene::drawScene() {
    updateModelViewMatrix();
    glPushMatrix();
    setupLights();
    drawPointCloud();
    glPopMatrix();
}

void PointCloudScene::updateModelViewMatrix() {
    // The view is rebuilt from scratch on each paint: yaw, then pitch, then a push back along -Z
    // by distance_, so the cloud turns about the origin.
    view_.identity();
    view_.rotateZ(0.0f);
    view_.rotateY(yaw_);
    view_.rotateX(pitch_);
    view_.translate(0.0f, 0.0f, -distance_);
    modelView_ = model_.multiply(view_);
}

void PointCloudScene::setupLights() {
    const GLfloat ambient[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat diffuse[] = {0.9f, 0.9f, 0.9f, 1.0f};
    const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[] = {1.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
}

void PointCloudScene::drawPointCloud() {
    glBegin(GL_POINTS);
    points_.clear();
    // When no new frames arrive, it waits 2 ms; the build below still uses whatever depth_, ir_
    // and rgb_ hold.
    if (source_ && !source_->getDepthIrRgbFrames(&depth_, &ir_, &rgb_)) env_.sleepMs(2);
    if (source_ && !depth_.empty()) {
        // build's result is not checked: on a size mismatch it leaves points_ empty, and this
        // paint draws no points.
        builder_.build(depth_, ir_, rgb_, env_.switches(source_->cameraIndex()), intrinsics_, step_, points_);
        for (const CloudPoint& p : points_) {
            glColor3f(p.r, p.g, p.b);
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
}

void PointCloudScene::setPerspective(float fovY, float aspect, float n, float f) {
    projection_ = Matrix4::perspective(fovY, aspect, n, f);
}

void PointCloudScene::setViewportAndMatrices() {
    glViewport(g_panOffsetX.load(), g_panOffsetY.load(), viewWidth_, viewHeight_);
    glScissor(0, 0, 1920, 1080);
    // A collapsed view has no aspect; keep the last projection.
    if (viewWidth_ > 0 && viewHeight_ > 0)
        setPerspective(60.0f, static_cast<float>(viewWidth_) / static_cast<float>(viewHeight_), 1.0f, 100.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection_.getTranspose());
    glMatrixMode(GL_MODELVIEW);
    if (g_pointCloudViewMode.load() == 1) {
        // The model-view comes from the last drawScene; outside mode 1 the identity is used
        // instead.
        glLoadMatrixf(modelView_.getTranspose());
    } else {
        glLoadIdentity();
    }
}
