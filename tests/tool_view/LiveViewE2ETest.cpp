// The live view end to end under Xvfb: two virtual cameras on a temporary bus, the real SDK, two panes
// showing live depth, a snapshot, the point cloud, and a clean close.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "FakeViewServices.h"  // kPatienceMs
#include "ImageWidget.h"
#include "ThrDGLWidget.h"
#include "ToolState.h"
#include "stream/Scene.h"
#include "stream/SceneStreamSource.h"
#include "stream/SensorLens.h"
#include "support/TempBus.h"
#include "support/TempDir.h"
#include "usb/VirtualUsbCamera.h"

namespace {

template <typename Pred>
bool spinUntil(Pred pred, int timeoutMs = kPatienceMs) {
    return eventually(
        [&] {
            QCoreApplication::processEvents();
            return pred();
        },
        timeoutMs);
}

// The level whose rainbow colour (R, G, B order) is this pixel; -1 when none is.
int levelOfColour(const cv::Vec3b& rgb) {
    for (int level = 0; level < 256; ++level) {
        const cv::Vec3b bgr = rainbowBgr()[static_cast<size_t>(level)];
        if (bgr[2] == rgb[0] && bgr[1] == rgb[1] && bgr[0] == rgb[2]) return level;
    }
    return -1;
}

// Of a grid of cells over the image, the share that hold at least one lit pixel.
double litCellShare(const QImage& img, int columns, int rows) {
    int lit = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            bool any = false;
            for (int y = r * img.height() / rows; y < (r + 1) * img.height() / rows && !any; ++y)
                for (int x = c * img.width() / columns; x < (c + 1) * img.width() / columns && !any; ++x)
                    any = (img.pixel(x, y) & 0xFFFFFFu) != 0;
            lit += any;
        }
    }
    return double(lit) / (columns * rows);
}

TEST(LiveView, TwoVirtualCamerasEndToEnd) {
    TempBus bus;
    vcam::SceneStreamSource scenes[2];  // one each: a source renders on its camera's thread
    vcam::VirtualUsbCamera first(bus.path(), VEXA_N, "SN-VIEW-0001", 30.0, &scenes[0]);
    vcam::VirtualUsbCamera second(bus.path(), VEXA_N, "SN-VIEW-0002", 30.0, &scenes[1]);
    ASSERT_EQ(first.attachResult, 0);
    ASSERT_EQ(second.attachResult, 0);
    ASSERT_EQ(MxInitialize(), 0);
    uint32_t count = 0;
    ASSERT_TRUE(eventually([&] { return MxGetDeviceCount(&count) == 0 && count == 2; }, kPatienceMs));
    for (int cam = 0; cam < 2; ++cam) {
        ASSERT_EQ(MxOpenDevice(cam), 0);
        ASSERT_EQ(MxStartFrame(cam, MxDepthFrame), 0);
    }

    std::unique_ptr<ImageWidget> panes[2];
    for (int cam = 0; cam < 2; ++cam) {
        panes[cam] = std::make_unique<ImageWidget>();
        panes[cam]->setDeviceIndex(cam);
        panes[cam]->resize(900, 600);
        panes[cam]->show();
        panes[cam]->startThreads();
        panes[cam]->resumeProcessing();
    }
    for (int cam = 0; cam < 2; ++cam) {
        ASSERT_TRUE(spinUntil([&] {
            return !panes[cam]->label("depth")->pixmap(Qt::ReturnByValue).isNull();
        })) << "camera "
            << cam;
    }

    // A floor pixel near the bottom right, far from the probe and its text.
    const int u = 600, v = 470;
    const float mm = vcam::Scene().depthAt(u, v, vcam::Scene::pinholeFor(480));
    ASSERT_GT(mm, 400.0f);
    ASSERT_LT(mm, 1400.0f);
    const int expected = levelOf(static_cast<uint16_t>(mm + 0.5f), depthLevelScale(250, 1450));
    for (int cam = 0; cam < 2; ++cam) {
        cv::Mat depth;
        ASSERT_TRUE(panes[cam]->processing()->getSelectedFrames(
            true, &depth, false, nullptr, false, nullptr, false, nullptr, false, nullptr, false, nullptr));
        ASSERT_EQ(depth.size(), cv::Size(640, 480));
        const int level = levelOfColour(depth.at<cv::Vec3b>(v, u));
        EXPECT_NEAR(level, expected, 4) << "camera " << cam << ", scene depth " << mm;
    }

    // A snapshot of camera 1: the notice is a message box, closed as soon as it shows.
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    bool noticeShown = false;
    QString noticeText;
    QTimer closer;
    // Found among the top-level widgets: without a window manager the box may never become active.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                noticeShown = true;
                noticeText = box->text();
                box->done(QMessageBox::Ok);
            }
        }
    });
    closer.start(20);
    panes[1]->requestSave(folder, QStringLiteral("e2e"));
    ASSERT_TRUE(spinUntil([&] { return noticeShown; }));
    closer.stop();
    EXPECT_TRUE(noticeText.startsWith("Save success in ")) << noticeText.toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/Vexa1_Depth_e2e.ppm"));
    EXPECT_FALSE(QFile::exists(folder + "/Vexa0_Depth_e2e.ppm"));

    // The point cloud of camera 0, through the camera's depth lens: the cloud fills the view. The
    // colour bounds are those the panel sets for the camera's range, in which the wall is measured.
    int32_t range = -1;
    ASSERT_EQ(MxGetDepthRange(0, &range), 0);
    MxMeasuringRange limits{};
    ASSERT_EQ(MxGetMeasuringRange(0, range, &limits), 0);
    g_depthRangeIndex[0] = range;
    g_slopeMin[0] = limits.effectiveMinDepth[range % 3];
    g_slopeMax[0] = g_maxColorValue[0] = limits.effectiveMaxDepth[range % 3];
    ASSERT_GT(g_slopeMax[0], vcam::Scene().wallDistance);
    panes[0]->setPointCloudEnabled(Qt::Checked);
    ThrDGLWidget* cloud = panes[0]->pointCloudView();
    ASSERT_TRUE(spinUntil([&] { return !cloud->scene().points().empty(); }));
    const vcam::Pinhole lens = vcam::depthLens();
    EXPECT_FLOAT_EQ(cloud->scene().intrinsics().invFx, 1.0f / lens.fx);
    EXPECT_FLOAT_EQ(cloud->scene().intrinsics().invFy, 1.0f / lens.fy);
    EXPECT_FLOAT_EQ(cloud->scene().intrinsics().cx, lens.cx);
    EXPECT_FLOAT_EQ(cloud->scene().intrinsics().cy, lens.cy);
    // Each paint draws with the matrices the paint before it left.
    cloud->updateGL();
    cloud->updateGL();
    const QImage shown = cloud->grabFrameBuffer();
    ASSERT_GT(shown.width(), 100);
    ASSERT_GT(shown.height(), 100);
    EXPECT_GT(litCellShare(shown, 16, 12), 0.6) << shown.width() << "x" << shown.height();
    panes[0]->setPointCloudEnabled(Qt::Unchecked);

    // Close: each pane's chain ends with one close signal.
    QSignalSpy closed0(panes[0].get(), &ImageWidget::sglclose);
    QSignalSpy closed1(panes[1].get(), &ImageWidget::sglclose);
    panes[0]->stopCapture();
    panes[1]->stopCapture();
    ASSERT_TRUE(spinUntil([&] { return closed0.count() == 1 && closed1.count() == 1; }));
    panes[0].reset();
    panes[1].reset();
    EXPECT_EQ(MxShutdown(), 0);
    g_pointCloudEnabled[0] = false;
    g_depthRangeIndex[0] = 0;
    g_slopeMin[0] = 250;
    g_slopeMax[0] = g_maxColorValue[0] = 1450;
}

}  // namespace

int main(int argc, char** argv) {
    // Keeps Mesa's driver loaded at exit so that the leak checker can name its frames (see lsan-gl.supp).
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
