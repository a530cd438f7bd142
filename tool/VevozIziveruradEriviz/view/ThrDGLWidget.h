// The OpenGL widget of one camera's point cloud: owns its scene, turns mouse drags and the wheel into
// camera changes, and repaints when the processing thread reports a new set.
#pragma once

#include <QGLWidget>
#include <memory>

#include "CloudEnvironment.h"
#include "PointCloudScene.h"

class ThrDGLWidget : public QGLWidget {
    Q_OBJECT
public:
    explicit ThrDGLWidget(const CloudEnvironment& env, QWidget* parent = nullptr);
    ~ThrDGLWidget() override;

    void setFrameSource(CloudFrameSource* source);
    // The pane stored a new view size in g_glViewWidth / g_glViewHeight.
    void updateWindowSize();
    PointCloudScene& scene() { return *scene_; }

signals:
    void gestureUpdated();

public slots:
    void gestureSlot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    const CloudEnvironment& env_;
    std::unique_ptr<PointCloudScene> scene_;
};

// Wheel delta (eighths of a degree) to zoom steps: truncated, so one notch of 120 is one step.
int wheelSteps(int delta);
