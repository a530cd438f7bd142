/*
 * A camera pane that owns the processing thread, the two recorders and the point-cloud view, and
 * shows the streams that the global per-camera switches turn on. The thread's sigRefresh drives
 * ReadFrame, which first runs the measurement. It then syncs container visibility and the GL view
 * size, fetches the selected display frames and scales each one into its label. The event filter
 * turns clicks into pan, probe and measurement points in image coordinates, and turns
 * double-clicks into full-screen toggles. Their global flags stop ReadFrame from drawing the
 * streams that come later in its order. Both teardown paths interrupt the thread and wait for it.
 */
#include "ImageWidget.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPixmap>

#include "ThrDGLWidget.h"
#include "ToolState.h"
#include "ViewGlobals.h"
#include "ui_ImageWidget.h"

namespace {

template <typename T>
T tableEntry(const CameraTable<T>& table, int cam, T fallback) {
    // A camera index out of range reads the fallback instead of indexing the table.
    return isCameraIndex(cam) ? table[cam].load() : fallback;
}

bool on(const CameraTable<bool>& table, int cam) {
    return tableEntry(table, cam, false);
}

}  // namespace

LabelFit fitLabelGeometry(int W, int H, int cols, int rows, float rx, float ry) {
    LabelFit fit;
    // A collapsed container or an empty image would divide by zero below.
    if (W <= 0 || H <= 0 || cols <= 0 || rows <= 0 || rx <= 0 || ry <= 0) return fit;
    // k trims the height by ten times rows over cols in integer division: 480 rows and 640 cols
    // give 7.
    const int k = rows * 10 / cols;
    // Worked: a 640x480 image in a 1000x400 container gives rx 0.64 and ry 1.2. Here 1 < 2 takes
    // this branch and sw is 533.3, so the label is 523 by 393 at (238, 3).
    if (cols / rows < W / H) {
        const float sw = cols / ry;
        if (W > sw) {
            fit.width = static_cast<int>(sw - 10);
            fit.height = H - k;
        } else {
            fit.width = W - 10;
            fit.height = static_cast<int>(rows / rx - k);
        }
    } else {
        const float sh = rows / rx;
        if (H > sh) {
            fit.width = W - 10;
            fit.height = static_cast<int>(sh - k);
        } else {
            fit.width = static_cast<int>(cols / ry - 10);
            fit.height = H - k;
        }
    }
    fit.x = (W - fit.width) / 2;
    fit.y = (H - fit.height) / 2;
    return fit;
}

QPoint labelToImage(QPoint p, QSize label, const cv::Mat& image) {
    if (image.empty() || label.width() <= 0 || label.height() <= 0) return {0, 0};
    // Integer scaling from label to image: (320, 240) on a 640x480 label over a 1280x960 image
    // gives (640, 480).
    return {p.x() * image.cols / label.width(), p.y() * image.rows / label.height()};
}

QImage matToQImage(const cv::Mat& image) {
    // Wraps the Mat's buffer and row stride without copying, so the QImage must not outlive the
    // image; showImage turns it into a pixmap at once.
    const int bytesPerLine = static_cast<int>(image.step[0]);
    if (image.channels() == 1)
        return QImage(image.data, image.cols, image.rows, bytesPerLine, QImage::Format_Grayscale8);
    // Anything that is not single-channel is read as three bytes per pixel, R, G, B, the order of
    // the depth table and of the colour stream.
    return QImage(image.data, image.cols, image.rows, bytesPerLine, QImage::Format_RGB888);
}

ImageWidget::ImageWidget(QWidget* parent, ViewServices& services)
    : CameraPane(parent),
      ui_(std::make_unique<Ui::ImageWidget>()),
      algo_(std::make_unique<AlgoThread>(services)) {
    ui_->setupUi(this);
    installFilters();
    // A second of frames at the camera's usual rate; a slower disk loses the oldest.
    constexpr unsigned kRecorderCapacity = 32;
    imageRecorder_ = std::make_unique<QCycleSaveImage>();
    videoRecorder_ = std::make_unique<QCycleSaveVideo>();
    imageRecorder_->setCapacity(kRecorderCapacity);
    videoRecorder_->setCapacity(kRecorderCapacity);
    // The feed keeps plain pointers; the destructor waits for the thread before the unique_ptr
    // members release the recorders.
    algo_->recorderFeed().setRecorders(imageRecorder_.get(), videoRecorder_.get());
    connect(algo_.get(), &AlgoThread::sigRefresh, this, &ImageWidget::ReadFrame);
    connect(algo_.get(), &AlgoThread::sglclose, this, &ImageWidget::closeOK);
    gl_ = new ThrDGLWidget(services);
    gl_->setFrameSource(algo_.get());
    const QRect g = ui_->widget_pointcloud->geometry();
    // Seeded from the container's designed geometry; ReadFrame replaces these with the live size
    // while the point cloud shows.
    g_glViewWidth = g.right() - g.left();
    g_glViewHeight = g.bottom() - g.top();
    gl_->installEventFilter(this);
    ui_->horizontalLayout_pointcloud->addWidget(gl_);  // the layout's widget owns it from here
}

ImageWidget::~ImageWidget() {
    removeFilters();
    // Interrupt, then wait: the thread must have finished before algo_ and the recorders it feeds
    // are destroyed.
    algo_->requestInterruption();
    algo_->wait();
}

QLabel* ImageWidget::label(const char* name) const {
    return findChild<QLabel*>(name);
}
QWidget* ImageWidget::container(const char* name) const {
    return findChild<QWidget*>(name);
}

void ImageWidget::installFilters() {
    ui_->widget_pointcloud->hide();
    ui_->widget_ir->hide();
    ui_->widget_ir_2->hide();
    for (QObject* o :
         std::initializer_list<QObject*>{ui_->widget_rgb, ui_->widget_pointcloud, ui_->widget_ir,
                                         ui_->widget_ir_2, ui_->ir, ui_->ir_2, ui_->widget_depth, ui_->depth})
        o->installEventFilter(this);
}

void ImageWidget::removeFilters() {
    for (QObject* o :
         std::initializer_list<QObject*>{ui_->widget_rgb, ui_->widget_pointcloud, ui_->widget_ir,
                                         ui_->widget_ir_2, ui_->ir, ui_->ir_2, ui_->widget_depth, ui_->depth})
        o->removeEventFilter(this);
    if (gl_) gl_->removeEventFilter(this);
}

void ImageWidget::setDeviceIndex(int index) {
    camIndex_ = index;
    algo_->setCamIndex(index);
    // The view reads the intrinsics of the camera it is bound to: bind again now that the index is known.
    gl_->setFrameSource(algo_.get());
}

void ImageWidget::startThreads() {
    algo_->startThreads();
}
void ImageWidget::pauseProcessing() {
    // Run state 2: cycleEnd gives it no sleep and no signals.
    algo_->setRunState(2);
}
void ImageWidget::resumeProcessing() {
    algo_->setRunState(0);
}
void ImageWidget::requestSave(QString folder, QString time) {
    algo_->requestSave(folder, time);
}
void ImageWidget::stopCapture() {
    algo_->enableCaptureOption();
}

void ImageWidget::clearSelection() {
    // Zero never equals a real image-to-container ratio, so the next showImage refits every label.
    depthScale_[0] = depthScale_[1] = 0;
    irScale_[0] = irScale_[1] = 0;
    rgbScale_[0] = rgbScale_[1] = 0;
}

void ImageWidget::setPointCloudEnabled(int checkState) {
    // The partial state of a tristate box is ignored; only checked and unchecked change the mode.
    if (checkState == Qt::PartiallyChecked) return;
    if (checkState == Qt::Checked) {
        ui_->widget_pointcloud->show();
        g_pointCloudViewMode = 1;
        const QRect g = ui_->widget_pointcloud->geometry();
        g_glViewWidth = g.right() - g.left();
        g_glViewHeight = g.bottom() - g.top();
        // UniqueConnection keeps repeated checks from connecting the update twice, which would
        // redraw the view twice for each set.
        connect(algo_.get(), &AlgoThread::PointCloudUpdateSignal, gl_, &ThrDGLWidget::updateGL,
                Qt::UniqueConnection);
        algo_->setRunState(1);
        if (isCameraIndex(camIndex_)) g_pointCloudEnabled[camIndex_] = true;
        return;
    }
    if (isCameraIndex(camIndex_)) g_pointCloudEnabled[camIndex_] = false;
    disconnect(algo_.get(), &AlgoThread::PointCloudUpdateSignal, gl_, &ThrDGLWidget::updateGL);
    g_pointCloudViewMode = 0;
    algo_->setRunState(0);
    ui_->widget_pointcloud->hide();
}

void ImageWidget::setMeasureWindow(int window, int period) {
    QMutexLocker lock(&paneMutex_);
    measurement_.configure(window, period);
}

void ImageWidget::setVisibleIfChanged(QWidget* w, bool visible) {
    // Visibility changes only on a difference, so no show or hide events are sent on every frame.
    if (w->isVisible() != visible) w->setVisible(visible);
}

void ImageWidget::ReadFrame() {
    const int cam = camIndex_;
    // Measurement runs only for the tool's current camera, and before this refresh's frames are
    // fetched.
    if (on(g_measureEnabled, cam) && cam == g_currentCamIndex) measureRegion();

    const bool depthOn = on(g_depthImageEnabled, cam);
    const bool irOn = on(g_irImageEnabled, cam);
    const bool rgbOn = on(g_rgbImageEnabled, cam);
    const bool mapRgbOn = on(g_mapperDepthToRgbEnabled, cam);
    const bool mapDepthOn = on(g_mapperRgbToDepthEnabled, cam);
    const bool mapIrOn = on(g_mapperRgbToIrEnabled, cam);
    const bool cloudOn = on(g_pointCloudEnabled, cam);
    // Data mode 2 moves the IR stream into the second IR container.
    const bool irInSecond = tableEntry(g_dataMode, cam, 0) == 2;

    setVisibleIfChanged(ui_->widget_pointcloud, cloudOn);
    setVisibleIfChanged(ui_->widget_depth, depthOn || mapDepthOn);
    if (!irOn && !mapIrOn) {
        setVisibleIfChanged(ui_->widget_ir, false);
        setVisibleIfChanged(ui_->widget_ir_2, false);
    } else {
        setVisibleIfChanged(ui_->widget_ir, !irInSecond);
        setVisibleIfChanged(ui_->widget_ir_2, irInSecond);
    }
    setVisibleIfChanged(ui_->widget_rgb, rgbOn || mapRgbOn);

    if (cloudOn) {
        if (ui_->widget_pointcloud->width() != g_glViewWidth) {
            g_glViewWidth = ui_->widget_pointcloud->width();
            gl_->updateWindowSize();
        }
        if (ui_->widget_pointcloud->height() != g_glViewHeight) {
            g_glViewHeight = ui_->widget_pointcloud->height();
            gl_->updateWindowSize();
        }
    }
    // While the cloud is full screen no label is updated; the GL view still redraws through the
    // connected cloud signal.
    if (g_pointCloudFullScreen) return;

    // Depth and IR are also fetched for the cloud, and mapped colour when the cloud is coloured; a
    // false return leaves every label as it was.
    if (!algo_->getSelectedFrames(depthOn || cloudOn, &shown_.depth, irOn || cloudOn, &shown_.ir, rgbOn,
                                  &shown_.rgb, mapRgbOn || on(g_pointCloudRgbEnabled, cam), &shown_.mappedRgb,
                                  mapDepthOn, &shown_.mappedDepth, mapIrOn, &shown_.mappedIr))
        return;

    // Mapped and direct IR share irScale_; when both go to the first container, the direct IR,
    // drawn second, replaces the mapped image.
    if (mapIrOn && !shown_.mappedIr.empty()) showImage(ui_->widget_ir, ui_->ir, shown_.mappedIr, irScale_);
    if (irOn && !shown_.ir.empty()) {
        if (irInSecond)
            showImage(ui_->widget_ir_2, ui_->ir_2, shown_.ir, irScale_);
        else
            showImage(ui_->widget_ir, ui_->ir, shown_.ir, irScale_);
    }
    // A full-screen IR or depth window stops every stream after it from being drawn.
    if (g_irFullScreen) return;
    if (mapDepthOn && !shown_.mappedDepth.empty())
        showImage(ui_->widget_depth, ui_->depth, shown_.mappedDepth, depthScale_);
    if (depthOn && !shown_.depth.empty()) showImage(ui_->widget_depth, ui_->depth, shown_.depth, depthScale_);
    if (g_depthFullScreen) return;
    if (mapRgbOn && !shown_.mappedRgb.empty())
        showImage(ui_->widget_rgb, ui_->rgb, shown_.mappedRgb, rgbScale_);
    if (rgbOn && !shown_.rgb.empty()) showImage(ui_->widget_rgb, ui_->rgb, shown_.rgb, rgbScale_);
}

void ImageWidget::showImage(QWidget* container, QLabel* label, const cv::Mat& image, float* scale) {
    if (container->width() <= 0 || container->height() <= 0) return;
    const float rx = static_cast<float>(image.cols) / container->width();
    const float ry = static_cast<float>(image.rows) / container->height();
    // Label geometry is recomputed only when a ratio changes, that is, for a new image size or a
    // resized container.
    if (rx != scale[0] || ry != scale[1]) {
        scale[0] = rx;
        scale[1] = ry;
        const LabelFit fit =
            fitLabelGeometry(container->width(), container->height(), image.cols, image.rows, rx, ry);
        // A fit of zero or less, from a degenerate size, leaves the label where it was.
        if (fit.width > 0 && fit.height > 0) {
            label->resize(fit.width, fit.height);
            label->move(fit.x, fit.y);
        }
    }
    if (label->width() <= 0 || label->height() <= 0) return;
    label->setPixmap(QPixmap::fromImage(matToQImage(image))
                         .scaled(label->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void ImageWidget::toggleFullScreen(QWidget* w) {
    if (w->isFullScreen()) {
        // Changing window flags hides the widget, so each branch shows it again in the wanted
        // mode.
        w->setWindowFlags(Qt::SubWindow);
        w->showNormal();
    } else {
        w->setWindowFlags(Qt::Window);
        w->showFullScreen();
    }
}

bool ImageWidget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress;
    const bool move = type == QEvent::MouseMove;
    const bool dbl = type == QEvent::MouseButtonDblClick;
    if (press || move || dbl) {
        auto* me = static_cast<QMouseEvent*>(event);
        const Qt::MouseButtons held = me->buttons();
        const int cam = camIndex_;
        QWidget* pc = ui_->widget_pointcloud;
        if (watched == pc || watched == gl_) {
            // Right press or drag on the cloud sets the pan from the widget centre, with y
            // pointing up: (500, 100) in an 800x600 view gives (100, 200).
            if ((press || move) && held == Qt::RightButton) {
                g_panOffsetX = me->x() - pc->width() / 2;
                g_panOffsetY = pc->height() / 2 - me->y();
            } else if (dbl && held == Qt::LeftButton) {
                toggleFullScreen(pc);
                g_pointCloudFullScreen = pc->isFullScreen();
            }
        } else if (dbl && held == Qt::LeftButton) {
            if (watched == ui_->widget_rgb) {
                toggleFullScreen(ui_->widget_rgb);
            } else if (watched == ui_->widget_ir || watched == ui_->widget_ir_2) {
                auto* w = static_cast<QWidget*>(watched);
                toggleFullScreen(w);
                g_irFullScreen = w->isFullScreen();
            } else if (watched == ui_->widget_depth) {
                toggleFullScreen(ui_->widget_depth);
                if (on(g_depthImageEnabled, cam)) g_depthFullScreen = ui_->widget_depth->isFullScreen();
            }
        } else if (press && (watched == ui_->ir || watched == ui_->ir_2) && held == Qt::RightButton) {
            // Maps the click through the last IR frame shown; before any frame, labelToImage gives
            // (0, 0).
            const QPoint p = labelToImage(me->pos(), static_cast<QWidget*>(watched)->size(), shown_.ir);
            g_irMarkX = p.x();
            g_irMarkY = p.y();
        } else if (press && watched == ui_->depth && held == Qt::RightButton) {
            const QPoint p = labelToImage(me->pos(), ui_->depth->size(), shown_.depth);
            g_depthMarkX = p.x();
            g_depthMarkY = p.y();
        } else if (press && watched == ui_->depth && held == Qt::LeftButton && on(g_measureEnabled, cam)) {
            // A left click with measurement on places the point in image pixels, but its validity
            // is judged in label pixels against the window size.
            const QPoint p = labelToImage(me->pos(), ui_->depth->size(), shown_.depth);
            g_measurePointX = p.x();
            g_measurePointY = p.y();
            int window;
            {
                QMutexLocker lock(&paneMutex_);
                window = measurement_.window();
            }
            const bool valid =
                measurePointValid(me->x(), me->y(), window, ui_->depth->width(), ui_->depth->height());
            if (isCameraIndex(cam)) g_measurePointSet[cam] = valid;
            algo_->setDisplayFlag(valid);
        }
    }
    // Every event goes on to the default filter, which does not consume it, so the watched widgets
    // still get their clicks.
    return QWidget::eventFilter(watched, event);
}

void ImageWidget::measureRegion() {
    const int cam = camIndex_;
    if (!on(g_measurePointSet, cam)) return;
    int n;
    {
        QMutexLocker lock(&paneMutex_);
        n = measurement_.window();
    }
    cv::Mat square;
    // A square centred on the point: n 21 at (100, 50) gives x 90 and y 40, 21 by 21.
    const cv::Rect region(g_measurePointX - n / 2, g_measurePointY - n / 2, n, n);
    // The processing thread refuses a square that is not wholly inside the image: it is not counted.
    if (!algo_->getRegionFrame(&square, region)) return;
    std::optional<MeasureReport> report;
    {
        QMutexLocker lock(&paneMutex_);
        // The lock covers only measurement_, which the event filter also reads under paneMutex_.
        report = measurement_.addRefresh(square, tableEntry(g_maxDepth, cam, 0));
    }
    // Emitted outside the lock, and only when addRefresh returned a report.
    if (report) emit sglMeasure(report->mean, report->deviation, report->variation);
}

void ImageWidget::closeOK() {
    // closed_ turns a second close into a no-op, so the thread is waited for and sglclose is
    // emitted only once.
    if (closed_) return;
    closed_ = true;
    algo_->requestInterruption();
    algo_->wait();
    removeFilters();
    emit sglclose();
}
