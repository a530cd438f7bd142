// The point-cloud view under Xvfb (Mesa): mouse and wheel rules, and the drawn pixels.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <atomic>

#include "ThrDGLWidget.h"
#include "ViewGlobals.h"

namespace {

// Fixed environment for the view: the point size is always 2, the sample step and camera
// parameters are set per test, depthParameters succeeds for every camera index, and sleepMs only
// counts its calls, so a wait can be checked without any delay.
class FakeEnvironment : public CloudEnvironment {
public:
    int sampleStep() const override { return step; }
    float pointSize() const override { return 2.0f; }
    bool depthParameters(int, MxCameraParameters* out) const override {
        *out = params;
        return true;
    }
    CloudSwitches switches(int) const override { return sw; }
    void sleepMs(int) const override { ++sleeps; }

    int step = 1;
    // The initialisation test expects invFx to be 0.01, which is 1 / 100 with the first value here
    // read as fx.
    MxCameraParameters params{100, 100, 50, 50, {}};
    CloudSwitches sw;
    // Mutable because sleepMs is a const override but still has to count.
    mutable int sleeps = 0;
};

// Frame source that counts every request, failed ones included; the tests use that count to tell
// whether a paint happened. While ready is false it returns false and leaves the outputs
// untouched.
class FakeSource : public CloudFrameSource {
public:
    bool getDepthIrRgbFrames(cv::Mat* d, cv::Mat* i, cv::Mat* r) override {
        ++calls;
        if (!ready) return false;
        depth.copyTo(*d);
        ir.copyTo(*i);
        rgb.copyTo(*r);
        return true;
    }
    int cameraIndex() const override { return 0; }

    bool ready = true;
    int calls = 0;
    // 100 × 100 pixels, all at 750, which is 10000 candidate points; the paint test expects more
    // than 9000 of them with step 1.
    cv::Mat depth = cv::Mat(100, 100, CV_16UC1, cv::Scalar(750));
    cv::Mat ir, rgb;
};

class GlView : public ::testing::Test {
protected:
    // The view globals outlive each test, so they are reset before the widget is built. The window
    // must be exposed before updateGL, or the paint would have no GL surface.
    void SetUp() override {
        g_pointCloudViewMode = 1;
        g_glViewWidth = 640;
        g_glViewHeight = 480;
        g_panOffsetX = 0;
        g_panOffsetY = 0;
        env.sw.maxColorValue = 1500;
        widget = std::make_unique<ThrDGLWidget>(env);
        widget->setFrameSource(&source);
        widget->resize(640, 480);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        widget->updateGL();
    }
    // Returns the shared view mode to 0, because several tests change it and the widget reads it.
    void TearDown() override { g_pointCloudViewMode = 0; }

    // sendEvent delivers the event synchronously, so the handler has finished before the test
    // reads the scene or the pan globals.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &e);
    }
    // Only the vertical angle delta is set; the pixel delta stays empty.
    void wheel(int delta) {
        QWheelEvent e(QPointF(10, 10), widget->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget.get(), &e);
    }
    PointCloudScene& scene() { return widget->scene(); }

    FakeEnvironment env;
    FakeSource source;
    std::unique_ptr<ThrDGLWidget> widget;
};

struct WheelCase {
    int viewMode;
    std::vector<int> deltas;
    float distance;
};
class GlWheel : public GlView, public ::testing::WithParamInterface<WheelCase> {};
// The source-call count checks that each wheel event gave exactly one paint in view mode 1.
TEST_P(GlWheel, ZoomSteps) {
    g_pointCloudViewMode = GetParam().viewMode;
    const int before = source.calls;
    for (int d : GetParam().deltas)
        wheel(d);
    EXPECT_FLOAT_EQ(scene().distance(), GetParam().distance);
    // Every wheel event repaints; a paint asks for frames only in view mode 1.
    if (GetParam().viewMode == 1) {
        EXPECT_EQ(source.calls - before, static_cast<int>(GetParam().deltas.size()));
    }
}
// From the distance of 10: 120 gives 9 and 240 gives 8; 60 and 113 leave it unchanged, while 114
// moves it to 9; two steps of -120 give 12; eleven steps of 120 reach -1, so the distance goes
// below zero; in view mode 0 the wheel leaves it at 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlWheel,
    ::testing::Values(WheelCase{1, {120}, 9}, WheelCase{1, {240}, 8}, WheelCase{1, {60}, 10},
                      WheelCase{1, {113}, 10}, WheelCase{1, {114}, 9}, WheelCase{1, {-120, -120}, 12},
                      WheelCase{1, {120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}, -1},
                      WheelCase{0, {120}, 10}));

// Values left by SetUp's paint: pitch -4, distance 10, and invFx 1 / 100 from FakeEnvironment's
// params.
TEST_F(GlView, InitialisedPitchAndSampling) {
    EXPECT_FLOAT_EQ(scene().pitch(), -4.0f);
    EXPECT_FLOAT_EQ(scene().distance(), 10.0f);
    EXPECT_FLOAT_EQ(scene().intrinsics().invFx, 0.01f);
}

// Moving 10 px right and 5 px down adds 2 to yaw and 1 to pitch (from -4 to -3), a fifth of a unit
// per pixel. The next move, 10 px back left, takes yaw back to 0.
TEST_F(GlView, LeftDragRotatesFromThePressPoint) {
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {110, 105}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(scene().yaw(), 2.0f);
    EXPECT_FLOAT_EQ(scene().pitch(), -3.0f);
    mouse(QEvent::MouseMove, {100, 105}, Qt::NoButton,
          Qt::LeftButton | Qt::RightButton);  // both: rotate only
    EXPECT_FLOAT_EQ(scene().yaw(), 0.0f);
    EXPECT_EQ(g_panOffsetX.load(), 0);
    EXPECT_EQ(g_panOffsetY.load(), 0);
}

// In view mode 0 a left drag changes neither yaw nor pitch, but a right drag still sets the pan
// offsets.
TEST_F(GlView, ViewModeZeroIgnoresLeftDragsButPans) {
    g_pointCloudViewMode = 0;
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {150, 150}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(scene().yaw(), 0.0f);
    EXPECT_FLOAT_EQ(scene().pitch(), -4.0f);
    mouse(QEvent::MouseMove, {330, 250}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(g_panOffsetX.load(), 10);
    EXPECT_EQ(g_panOffsetY.load(), -10);
}

// Mouse position of a right-button move, and the pan offsets it must produce.
struct PanCase {
    QPoint at;
    int x, y;
};
class GlPan : public GlView, public ::testing::WithParamInterface<PanCase> {};
// No press is needed: one move with the right button held sets the offsets from the pointer alone.
TEST_P(GlPan, RightDragPlacesTheViewport) {
    mouse(QEvent::MouseMove, GetParam().at, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(g_panOffsetX.load(), GetParam().x);
    EXPECT_EQ(g_panOffsetY.load(), GetParam().y);
}
// The offsets are measured from the centre of the 640 × 480 view, with y flipped: (330, 250) gives
// 330 - 320 = 10 and 240 - 250 = -10, and (0, 0) gives -320 and 240.
INSTANTIATE_TEST_SUITE_P(Cases, GlPan,
                         ::testing::Values(PanCase{{320, 240}, 0, 0}, PanCase{{330, 250}, 10, -10},
                                           PanCase{{0, 0}, -320, 240}));

// Before the middle press, distance is 8 after the wheel and yaw is 10 after the 50 px drag. The
// reset makes pitch 0 rather than the initial -4, and it requests no frame.
TEST_F(GlView, MiddlePressResetsWithoutRepaint) {
    wheel(240);
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {150, 100}, Qt::NoButton, Qt::LeftButton);
    const int paints = source.calls;
    mouse(QEvent::MouseButtonPress, {300, 300}, Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton);
    EXPECT_EQ(source.calls, paints);
    EXPECT_FLOAT_EQ(scene().yaw(), 0.0f);
    EXPECT_FLOAT_EQ(scene().pitch(), 0.0f);
    EXPECT_FLOAT_EQ(scene().distance(), 10.0f);
    // The press point was not recorded: a drag still measures from (150, 100).
    mouse(QEvent::MouseMove, {155, 100}, Qt::NoButton, Qt::LeftButton);
    // A 5 px move from (150, 100) adds one fifth per pixel, giving 1.
    EXPECT_FLOAT_EQ(scene().yaw(), 1.0f);
}

// Looks for any non-black pixel in the (2·radius + 1)² square around (cx, cy). Alpha is ignored,
// and points outside the image are skipped through valid().
bool litNear(const QImage& img, int cx, int cy, int radius) {
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (img.valid(x, y) &&
                (qRed(img.pixel(x, y)) | qGreen(img.pixel(x, y)) | qBlue(img.pixel(x, y))) != 0)
                return true;
    return false;
}

// Two more paints follow SetUp's paint before the grab. The centre must be lit and the corner
// dark. After switching to view mode 0, one paint leaves the centre dark.
TEST_F(GlView, SecondPaintDrawsTheCloudAtTheCentre) {
    widget->updateGL();
    widget->updateGL();
    const QImage img = widget->grabFrameBuffer();
    ASSERT_EQ(img.width(), 640);
    EXPECT_TRUE(litNear(img, 320, 240, 3));
    EXPECT_FALSE(litNear(img, 5, 5, 3));
    EXPECT_GT(scene().points().size(), 9000u);

    g_pointCloudViewMode = 0;
    widget->updateGL();
    EXPECT_FALSE(litNear(widget->grabFrameBuffer(), 320, 240, 3));
}

// The fixture's widget still exists; a second, small widget gets the source that has no frame. Its
// paint must call sleepMs at least once and produce no points.
TEST_F(GlView, NoFrameYetSleepsAndDrawsNothing) {
    source.ready = false;
    source.depth = cv::Mat();
    auto fresh = std::make_unique<ThrDGLWidget>(env);
    fresh->setFrameSource(&source);
    fresh->resize(64, 48);
    fresh->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
    const int sleeps = env.sleeps;
    fresh->updateGL();
    EXPECT_GT(env.sleeps, sleeps);
    EXPECT_TRUE(fresh->scene().points().empty());
}

// A 50 × 50 colour image next to the 100 × 100 depth gives no points when colour is switched on.
// The paints still run, and the centre stays dark.
TEST_F(GlView, ColourImageOfAnotherSizeGivesNoPointsButPaints) {
    env.sw.rgbColour = true;
    source.rgb = cv::Mat(50, 50, CV_8UC3, cv::Scalar(255, 255, 255));
    widget->updateGL();
    widget->updateGL();
    EXPECT_TRUE(scene().points().empty());
    EXPECT_FALSE(litNear(widget->grabFrameBuffer(), 320, 240, 3));
}

}  // namespace

// RTLD_NODELETE keeps each library mapped after exit. A null return from dlopen is not checked, so
// a missing driver file is passed over. QApplication is created before any test builds a widget.
int main(int argc, char** argv) {
    // Mesa unloads its driver at exit, which leaves the leak checker frames it cannot name; keeping the
    // driver loaded lets the suppressions name them.
    for (const char* driver : {"swrast_dri.so", "kms_swrast_dri.so"}) {
        const std::string path = std::string("/usr/lib/x86_64-linux-gnu/dri/") + driver;
        dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
