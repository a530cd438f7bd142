/*
 * Wraps a PointCloudScene in a QGLWidget. Mouse and wheel events become changes to the scene's
 * camera, each followed by a repaint. The view size comes from the shared g_glViewWidth and
 * g_glViewHeight. gestureSlot re-emits gestureUpdated, which initializeGL connects to updateGL.
 */
#include "ThrDGLWidget.h"

#include <GL/glu.h>

#include <QMouseEvent>
#include <QWheelEvent>

#include "ViewGlobals.h"

int wheelSteps(int delta) {
    // Integer division truncates toward zero: 120 gives 1, 240 gives 2, -120 gives -1, and any
    // delta smaller than 114 in size gives 0.
    return delta / 114;
}

ThrDGLWidget::ThrDGLWidget(const CloudEnvironment& env, QWidget* parent)
    : QGLWidget(parent), env_(env), scene_(std::make_unique<PointCloudScene>(env)) {}

ThrDGLWidget::~ThrDGLWidget() = default;

void ThrDGLWidget::setFrameSource(CloudFrameSource* source) {
    scene_->setFrameSource(source);
}

void ThrDGLWidget::updateWindowSize() {
    scene_->setWindowSize(g_glViewWidth.load(), g_glViewHeight.load());
}

void ThrDGLWidget::gestureSlot() {
    emit gestureUpdated();
}

void ThrDGLWidget::mousePressEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::MiddleButton) {
        // The middle button resets the camera and returns before updateGL, so this press requests
        // no repaint.
        scene_->resetCamera();
        return;
    }
    scene_->setMousePosition(event->x(), event->y());
    updateGL();
}

void ThrDGLWidget::mouseMoveEvent(QMouseEvent* event) {
    // With both buttons held, the left one wins and the view rotates. A move with neither button
    // held still repaints.
    if (event->buttons() & Qt::LeftButton) {
        scene_->rotateCamera(event->x(), event->y());
    } else if (event->buttons() & Qt::RightButton) {
        scene_->panView(event->x(), event->y());
    }
    updateGL();
}

void ThrDGLWidget::mouseReleaseEvent(QMouseEvent* event) {
    scene_->setMousePosition(event->x(), event->y());
    updateGL();
}

void ThrDGLWidget::wheelEvent(QWheelEvent* event) {
    scene_->zoomCamera(wheelSteps(event->angleDelta().y()));
    updateGL();
}

void ThrDGLWidget::initializeGL() {
    // Qt::UniqueConnection keeps a repeated initializeGL from adding a second connection, which
    // would repaint twice per signal.
    connect(this, &ThrDGLWidget::gestureUpdated, this, &ThrDGLWidget::updateGL, Qt::UniqueConnection);
    scene_->initGL();
    scene_->setWindowSize(g_glViewWidth.load(), g_glViewHeight.load());
}

void ThrDGLWidget::resizeGL(int w, int h) {
    // A collapsed widget has no aspect ratio.
    if (h <= 0) return;
    // Example: 640 by 480 gives an aspect of 1.333 with a 40-degree vertical field, clipping
    // nearer than 0.1 and farther than 100.
    gluPerspective(40.0, static_cast<double>(static_cast<float>(w) / static_cast<float>(h)), 0.1, 100.0);
}

void ThrDGLWidget::paintGL() {
    scene_->draw();
}
