// The display pane of one camera: depth, IR, colour and 3D containers fed by the camera's processing
// thread, probe and measurement points picked with the mouse, full-screen containers, and the depth
// statistics of a small square around the measurement point.
#pragma once

#include <QImage>
#include <QMutex>
#include <QWidget>
#include <memory>
#include <opencv2/core.hpp>

#include "AlgoThread.h"
#include "CameraPane.h"
#include "LiveViewControls.h"
#include "QCycleSaveImage.h"
#include "QCycleSaveVideo.h"
#include "RegionMeasurement.h"
#include "ViewServices.h"

class QLabel;
class ThrDGLWidget;
namespace Ui {
class ImageWidget;
}

// The label size and place that fit an image into its container (integer arithmetic of the pane);
// an empty rectangle when the container or the image has no extent.
struct LabelFit {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};
LabelFit fitLabelGeometry(int containerWidth, int containerHeight, int cols, int rows, float rx, float ry);
// The image point under a label point; (0, 0) for an empty image or a collapsed label.
QPoint labelToImage(QPoint labelPoint, QSize labelSize, const cv::Mat& image);
// Wraps the pixels without copying: three channels as RGB888, one as Grayscale8.
QImage matToQImage(const cv::Mat& image);

class ImageWidget : public CameraPane, public LiveViewControls {
    Q_OBJECT
public:
    explicit ImageWidget(QWidget* parent = nullptr, ViewServices& services = ToolViewServices::instance());
    ~ImageWidget() override;

    // CameraPane: what the main window calls.
    void setDeviceIndex(int index) override;
    int deviceIndex() const { return camIndex_; }
    void startThreads() override;
    void pauseProcessing() override;
    void resumeProcessing() override;
    void setMeasureWindow(int window, int period) override;
    // Refits every label at the next refresh.
    void clearSelection() override;
    void stopCapture() override;

    // LiveViewControls: what the parameter panel calls.
    void setPointCloudEnabled(int checkState) override;
    void requestSave(QString folder, QString time) override;
    QCycleSaveImage* imageRecorder() override { return imageRecorder_.get(); }
    QCycleSaveVideo* videoRecorder() override { return videoRecorder_.get(); }

    AlgoThread* processing() { return algo_.get(); }
    ThrDGLWidget* pointCloudView() { return gl_; }
    QLabel* label(const char* name) const;
    QWidget* container(const char* name) const;

public slots:
    void ReadFrame();
    void closeOK();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installFilters();
    void removeFilters();
    void measureRegion();
    void showImage(QWidget* container, QLabel* label, const cv::Mat& image, float* scale);
    void toggleFullScreen(QWidget* w);
    static void setVisibleIfChanged(QWidget* w, bool visible);

    std::unique_ptr<Ui::ImageWidget> ui_;
    std::unique_ptr<AlgoThread> algo_;
    // Fed by algo_, which is stopped before they go.
    std::unique_ptr<QCycleSaveImage> imageRecorder_;
    std::unique_ptr<QCycleSaveVideo> videoRecorder_;
    ThrDGLWidget* gl_ = nullptr;
    QMutex paneMutex_;
    RegionMeasurement measurement_;  // guarded by paneMutex_
    int camIndex_ = 0;
    bool closed_ = false;
    FrameSet shown_;
    float depthScale_[2] = {0, 0};
    float irScale_[2] = {0, 0};
    float rgbScale_[2] = {0, 0};
};
