// The pane's frame processing as a pure function: false-colour levels, blackened ends, IR scaling,
// probe markers and texts, probe placement, and the signals that end a cycle.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>

#include "FalseColour.h"
#include "FrameProcessing.h"

namespace {

// One levelOf case: the depth window min..max, a raw depth value and the expected 8-bit level.
struct LevelCase {
    int min, max;
    uint16_t value;
    int level;
};

class DepthLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DepthLevel, MatchesTheMapping) {
    const LevelCase& c = GetParam();
    // Value 1500 in 500..4500 gives (1500 - 500) * 255 / 4000 = 63.75, rounded to 64; values
    // outside the window saturate to 0 and 255.
    EXPECT_EQ(levelOf(c.value, depthLevelScale(c.min, c.max)), c.level)
        << "min " << c.min << " max " << c.max << " value " << c.value;
}

// Equal or reversed limits fall back to scaling against max alone, and a max of 0 or below yields
// level 0 for every value.
INSTANTIATE_TEST_SUITE_P(Cases, DepthLevel,
                         ::testing::Values(LevelCase{500, 4500, 300, 0}, LevelCase{500, 4500, 500, 0},
                                           LevelCase{500, 4500, 1500, 64},  // 63.75 rounded
                                           LevelCase{500, 4500, 4500, 255}, LevelCase{500, 4500, 5000, 255},
                                           LevelCase{1000, 1000, 400, 102},  // equal limits: v * 255 / max
                                           LevelCase{1000, 1000, 2000, 255},
                                           LevelCase{2000, 1000, 400, 102},  // reversed limits likewise
                                           LevelCase{2000, 1000, 1000, 255}, LevelCase{250, 1450, 0, 0},
                                           LevelCase{0, 0, 1000, 0},  // no usable bound: nothing divides by 0
                                           LevelCase{500, -10, 1000, 0}));

struct IrCase {
    uint16_t value;
    int level;
};
class IrScale : public ::testing::TestWithParam<IrCase> {};
TEST_P(IrScale, TimesTwoFiftyFiveOver3824) {
    EXPECT_EQ(irLevel(GetParam().value), GetParam().level);
}
INSTANTIATE_TEST_SUITE_P(Cases, IrScale,
                         ::testing::Values(IrCase{0, 0}, IrCase{7, 0}, IrCase{8, 1}, IrCase{1000, 67},
                                           IrCase{3800, 253}, IrCase{3824, 255}, IrCase{5000, 255},
                                           IrCase{65535, 255}));

// The colour map's first and last entries, in BGR, are the two colours blackenBackground turns
// black.
TEST(FalseColour, RainbowEndsAreTheBlackenedColours) {
    EXPECT_EQ(rainbowBgr()[0], cv::Vec3b(0, 0, 255));
    EXPECT_EQ(rainbowBgr()[255], cv::Vec3b(255, 0, 170));
}

TEST(FalseColour, BlackeningTouchesExactlyTheTwoEndColours) {
    // The two end colours followed by four colours one step away from them in a single channel,
    // all four of which must survive unchanged.
    const cv::Vec3b in[] = {{0, 0, 255},   {255, 0, 170}, {0, 0, 254},
                            {255, 1, 170}, {254, 0, 170}, {1, 0, 255}};
    const cv::Vec3b out[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 254}, {255, 1, 170}, {254, 0, 170}, {1, 0, 255}};
    cv::Mat image(1, 6, CV_8UC3);
    for (int i = 0; i < 6; ++i)
        image.at<cv::Vec3b>(0, i) = in[i];
    blackenBackground(image);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.at<cv::Vec3b>(0, i), out[i]) << i;
}

struct EndCase {
    bool black;
    uint16_t value;
    cv::Vec3b rgb;
};
class DepthEnds : public ::testing::TestWithParam<EndCase> {};
// With blackening on, values below 500 or above 4500 land on the end levels and come out black;
// with it off, level 0's BGR (0, 0, 255) is returned as RGB (255, 0, 0) and level 255's (255, 0,
// 170) as (170, 0, 255).
TEST_P(DepthEnds, ColourInRgbOrder) {
    DepthColourTable t;
    t.configure(500, 4500, GetParam().black);
    const uint8_t* c = t.rgb(GetParam().value);
    EXPECT_EQ(cv::Vec3b(c[0], c[1], c[2]), GetParam().rgb);
}
INSTANTIATE_TEST_SUITE_P(Cases, DepthEnds,
                         ::testing::Values(EndCase{true, 0, {0, 0, 0}}, EndCase{true, 400, {0, 0, 0}},
                                           EndCase{true, 9000, {0, 0, 0}}, EndCase{false, 0, {255, 0, 0}},
                                           EndCase{false, 9000, {170, 0, 255}}));

// The ramp 0..1999 crosses the window 250..1450 from both sides, so the table must match
// convertTo's scale 255 / 1200 and offset -250 * 255 / 1200, the colour map, blackening and the
// swap to RGB at every value.
TEST(FalseColour, TableFollowsTheOpenCvChain) {
    DepthColourTable t;
    t.configure(250, 1450, true);
    cv::Mat ramp(1, 2000, CV_16UC1);
    for (int v = 0; v < 2000; ++v)
        ramp.at<uint16_t>(0, v) = static_cast<uint16_t>(v);
    cv::Mat level, bgr, rgb, got, scratch;
    ramp.convertTo(level, CV_8U, 255.0 / 1200, -250 * 255.0 / 1200);
    cv::applyColorMap(level, bgr, cv::COLORMAP_RAINBOW);
    blackenBackground(bgr);
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    t.apply(ramp, scratch, got);
    EXPECT_EQ(cv::norm(got, rgb, cv::NORM_INF), 0);
}

struct TextCase {
    int x, y;
    cv::Point depthText, irText;
};
class ProbeText : public ::testing::TestWithParam<TextCase> {};
// Depth text always starts 60 left of and 20 above the probe, even off the image as at (5, 200);
// IR text moves there only when that spot is at least (10, 10), otherwise it starts at the probe
// itself.
TEST_P(ProbeText, Placement) {
    const TextCase& c = GetParam();
    EXPECT_EQ(depthTextOrigin({c.x, c.y}), c.depthText);
    EXPECT_EQ(irTextOrigin({c.x, c.y}), c.irText);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProbeText,
                         ::testing::Values(TextCase{100, 100, {40, 80}, {40, 80}},
                                           TextCase{70, 30, {10, 10}, {10, 10}},
                                           TextCase{69, 30, {9, 10}, {69, 30}},
                                           TextCase{70, 29, {10, 9}, {70, 29}},
                                           TextCase{5, 200, {-55, 180}, {5, 200}}));

struct PlaceCase {
    ProbePoint in;
    ProbePoint out;
};
class ProbePlacement : public ::testing::TestWithParam<PlaceCase> {};
// A probe at (0, 0) or outside the 640 x 480 image moves to the centre (320, 240); any other point
// inside, even (0, 5), stays.
TEST_P(ProbePlacement, OnTheImage) {
    ProbePoint p = GetParam().in;
    placeProbe(p, cv::Mat(480, 640, CV_16UC1));
    EXPECT_EQ(p.x, GetParam().out.x);
    EXPECT_EQ(p.y, GetParam().out.y);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProbePlacement,
                         ::testing::Values(PlaceCase{{0, 0}, {320, 240}}, PlaceCase{{0, 5}, {0, 5}},
                                           PlaceCase{{639, 479}, {639, 479}},
                                           PlaceCase{{640, 10}, {320, 240}}, PlaceCase{{10, 480}, {320, 240}},
                                           PlaceCase{{-1, 10}, {320, 240}}));

// A frame set of a given depth and IR everywhere, with one distinct value at (x, y).
FrameSet uniformSet(uint16_t depth, uint16_t ir, cv::Point at = {320, 240}, uint16_t depthAt = 0,
                    uint16_t irAt = 0) {
    // A zero depthAt or irAt means no distinct value, so the distinct value itself can never be 0.
    FrameSet s;
    s.depth = cv::Mat(480, 640, CV_16UC1, cv::Scalar(depth));
    s.ir = cv::Mat(480, 640, CV_16UC1, cv::Scalar(ir));
    if (depthAt) s.depth.at<uint16_t>(at) = depthAt;
    if (irAt) s.ir.at<uint16_t>(at) = irAt;
    return s;
}

int whitePixelsIn(const cv::Mat& rgb, cv::Rect box) {
    // Clipping the box first lets callers pass boxes that run off the image.
    box &= cv::Rect(0, 0, rgb.cols, rgb.rows);
    int n = 0;
    for (int r = box.y; r < box.y + box.height; ++r)
        for (int c = box.x; c < box.x + box.width; ++c)
            n += rgb.at<cv::Vec3b>(r, c) == cv::Vec3b(255, 255, 255);
    return n;
}

TEST(FrameProcessor, DepthInFalseColourWithProbeAndText) {
    FrameSet working = uniformSet(850, 1000);
    const cv::Mat rawBefore = working.depth.clone();
    FrameSet display;
    ProcessingSwitches sw;  // depth on, black background on, 250..1450
    ProbePoint depthProbe, irProbe;
    FrameProcessor().process(working, sw, depthProbe, irProbe, display);

    // A default probe ends at the centre.
    EXPECT_EQ(depthProbe.x, 320);
    EXPECT_EQ(depthProbe.y, 240);
    ASSERT_EQ(display.depth.type(), CV_8UC3);
    const int level = levelOf(850, depthLevelScale(250, 1450));
    const cv::Vec3b bgr = rainbowBgr()[static_cast<size_t>(level)];
    // Away from the marks the pixel is the rainbow colour of 850's level in 250..1450, stored in
    // RGB order.
    EXPECT_EQ(display.depth.at<cv::Vec3b>(10, 10), cv::Vec3b(bgr[2], bgr[1], bgr[0]));
    EXPECT_EQ(display.depth.at<cv::Vec3b>(240, 320), cv::Vec3b(255, 255, 255));
    // The text "850 mm" starts at (260, 220), baseline there, glyphs above it.
    EXPECT_GT(whitePixelsIn(display.depth, {260, 200, 110, 22}), 20);
    // The top-left corner lies away from the marker and the text, so any white there would be a
    // stray mark.
    EXPECT_EQ(whitePixelsIn(display.depth, {0, 0, 200, 150}), 0);
    // The working set is read, never converted.
    EXPECT_EQ(cv::norm(working.depth, rawBefore, cv::NORM_INF), 0);
    EXPECT_TRUE(display.ir.empty());  // IR is off
}

struct MarkerCase {
    uint16_t irValue;
    uint8_t marker;
};
class IrMarker : public ::testing::TestWithParam<MarkerCase> {};
TEST_P(IrMarker, ColourByThreshold) {
    // The IR value at the probe is the one under test; the rest of the IR image is 1000.
    FrameSet working = uniformSet(850, 1000, {200, 200}, 0, GetParam().irValue);
    FrameSet display;
    ProcessingSwitches sw;
    sw.irImage = true;
    ProbePoint depthProbe{200, 200}, irProbe{200, 200};
    FrameProcessor().process(working, sw, depthProbe, irProbe, display);
    ASSERT_EQ(display.ir.type(), CV_8UC1);
    // Above 2500 the marker is drawn black (0), at 2500 or below white (255).
    EXPECT_EQ(display.ir.at<uint8_t>(200, 200), GetParam().marker);
    // Away from the marker the IR pixel is 1000 scaled, irLevel(1000) = 67.
    EXPECT_EQ(display.ir.at<uint8_t>(400, 600), irLevel(1000));
}
INSTANTIATE_TEST_SUITE_P(Cases, IrMarker, ::testing::Values(MarkerCase{2501, 0}, MarkerCase{2500, 255}));

TEST(FrameProcessor, SwitchedOffStreamsKeepTheirLastImage) {
    FrameSet working = uniformSet(850, 1000);
    working.rgb = cv::Mat(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
    working.mappedDepth = working.depth.clone();
    working.mappedIr = working.ir.clone();
    FrameSet display;
    display.rgb = cv::Mat(2, 2, CV_8UC3, cv::Scalar(9, 9, 9));
    ProcessingSwitches sw;
    sw.depthImage = false;
    ProbePoint dp, ip;
    FrameProcessor().process(working, sw, dp, ip, display);
    // With depth off and nothing else asking for it, no depth image is made; RGB is off too, so
    // the display keeps its earlier 2 x 2 image, and mapping is off, so no mapped depth appears.
    EXPECT_TRUE(display.depth.empty());
    EXPECT_EQ(display.rgb.rows, 2);
    EXPECT_TRUE(display.mappedDepth.empty());

    // Turning RGB and both mappers on copies the RGB frame and renders the mapped streams like the
    // main ones, but without probe markers.
    sw.rgbImage = sw.mapperRgbToDepth = sw.mapperRgbToIr = true;
    FrameProcessor().process(working, sw, dp, ip, display);
    EXPECT_EQ(display.rgb.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    ASSERT_EQ(display.mappedDepth.type(), CV_8UC3);
    EXPECT_EQ(display.mappedDepth.at<cv::Vec3b>(240, 320),
              display.mappedDepth.at<cv::Vec3b>(0, 0));  // no marker
    EXPECT_EQ(display.mappedIr.at<uint8_t>(240, 320), irLevel(1000));
}

TEST(FrameProcessor, PointCloudAloneStillRendersDepthAndIr) {
    FrameSet working = uniformSet(850, 1000);
    FrameSet display;
    ProcessingSwitches sw;
    sw.depthImage = false;
    // With only the point cloud on, depth and IR are still rendered, so both display images are
    // filled.
    sw.pointCloud = true;
    ProbePoint dp, ip;
    FrameProcessor().process(working, sw, dp, ip, display);
    EXPECT_FALSE(display.depth.empty());
    EXPECT_FALSE(display.ir.empty());
}

TEST(FrameProcessor, MeasureMarkerOnlyWhenAsked) {
    FrameSet working = uniformSet(850, 1000);
    ProcessingSwitches sw;
    sw.measurePointX = 100;
    sw.measurePointY = 400;
    ProbePoint dp, ip;
    FrameSet display;
    FrameProcessor p;
    p.process(working, sw, dp, ip, display);
    // (400, 105) is row 400, column 105: 5 pixels right of the measure point (100, 400), inside
    // the radius-6 marker and far from the probe at the centre, so it turns white only when
    // measureMarker is set.
    EXPECT_NE(display.depth.at<cv::Vec3b>(400, 105), cv::Vec3b(255, 255, 255));
    sw.measureMarker = true;
    p.process(working, sw, dp, ip, display);
    EXPECT_EQ(display.depth.at<cv::Vec3b>(400, 105), cv::Vec3b(255, 255, 255));  // radius 6
}

// A run state, the sleep expected after a cycle in that state and the signals it should emit, in
// order.
struct EndOfCycle {
    int runState;
    int sleepMs;
    std::vector<CycleSignal> signals;
};
class CycleSignals : public ::testing::TestWithParam<EndOfCycle> {};
TEST_P(CycleSignals, ByRunState) {
    const CycleEnd end = cycleEnd(GetParam().runState);
    EXPECT_EQ(end.sleepMs, GetParam().sleepMs);
    // cycleEnd returns a fixed array; only its first count entries are the emitted signals.
    EXPECT_EQ(std::vector<CycleSignal>(end.emits.begin(), end.emits.begin() + end.count), GetParam().signals);
}
// State 0 sleeps 5 ms and refreshes, state 1 sleeps 30 ms and emits three signals with the
// point-cloud update first, and states 2 and 7 end with no sleep and no signal.
INSTANTIATE_TEST_SUITE_P(Cases, CycleSignals,
                         ::testing::Values(EndOfCycle{0, 5, {CycleSignal::Refresh}},
                                           EndOfCycle{1,
                                                      30,
                                                      {CycleSignal::PointCloudUpdate, CycleSignal::Refresh,
                                                       CycleSignal::RefreshImage}},
                                           EndOfCycle{2, 0, {}}, EndOfCycle{7, 0, {}}));

// The pane's processing against the plain OpenCV chain it stands for (scaled conversion, rainbow
// map, blackening, channel order; IR scaled to 8 bits; then the marks), byte for byte, on the
// benchmark's scene and on random values, for several windows, odd sizes and views into larger
// images.
struct ChainCase {
    const char* name;
    int rows, cols;
    bool random;
    bool view;  // the working images are views into larger images (rows not contiguous)
    int slopeMin, slopeMax;
    bool black;
};

// Fills images 3 rows and 5 columns larger than the case asks for, so that the inner rectangle and
// the mapped streams' rectangle shifted by (1, 2) both fit; with view set the results share the
// large images' memory, otherwise they are contiguous copies.
FrameSet chainInput(const ChainCase& c, unsigned seed) {
    cv::Mat depth(c.rows + 3, c.cols + 5, CV_16UC1), ir(c.rows + 3, c.cols + 5, CV_16UC1);
    cv::RNG rng(seed);
    for (int r = 0; r < depth.rows; ++r)
        for (int col = 0; col < depth.cols; ++col) {
            uint16_t d, v;
            if (c.random) {
                // Half the samples in the window's neighbourhood, the rest anywhere in 16 bits.
                d = rng.uniform(0, 2) ? static_cast<uint16_t>(rng.uniform(0, 5000))
                                      : static_cast<uint16_t>(rng.uniform(0, 65536));
                v = rng.uniform(0, 2) ? static_cast<uint16_t>(rng.uniform(0, 4000))
                                      : static_cast<uint16_t>(rng.uniform(0, 65536));
            } else {
                const int texture = (r * 7 + col * 13) % 17;
                // The scene's depth rises by 2 per column and falls by 1 every 4 rows, with a
                // 0..16 texture, and rows 200..209 are left at 0 depth.
                d = r >= 200 && r < 210 ? 0 : static_cast<uint16_t>(300 + col * 2 - r / 4 + texture);
                v = static_cast<uint16_t>((r * 11 + col * 5) % 4000);
            }
            depth.at<uint16_t>(r, col) = d;
            ir.at<uint16_t>(r, col) = v;
        }
    FrameSet s;
    const cv::Rect inner = c.view ? cv::Rect(2, 1, c.cols, c.rows) : cv::Rect(0, 0, c.cols, c.rows);
    s.depth = c.view ? depth(inner) : depth(inner).clone();
    s.ir = c.view ? ir(inner) : ir(inner).clone();
    s.mappedDepth = c.view ? depth(inner + cv::Point(1, 2)) : depth(inner + cv::Point(1, 2)).clone();
    s.mappedIr = c.view ? ir(inner + cv::Point(1, 2)) : ir(inner + cv::Point(1, 2)).clone();
    return s;
}

cv::Mat chainDepth(const cv::Mat& depth16, const ProcessingSwitches& sw) {
    const LevelScale s = depthLevelScale(sw.slopeMin, sw.slopeMax);
    cv::Mat level, bgr, rgb;
    depth16.convertTo(level, CV_8U, s.scale, s.offset);
    cv::applyColorMap(level, bgr, cv::COLORMAP_RAINBOW);
    if (sw.blackBackground) blackenBackground(bgr);
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

cv::Mat chainIr(const cv::Mat& ir16) {
    cv::Mat out;
    ir16.convertTo(out, CV_8U, kIrScale);
    return out;
}

void expectSameBytes(const cv::Mat& got, const cv::Mat& want, const std::string& what) {
    ASSERT_EQ(got.type(), want.type()) << what;
    ASSERT_EQ(got.size(), want.size()) << what;
    cv::Mat diff;
    // Reshaping to one channel lets compare and countNonZero check every byte of three-channel
    // images too.
    cv::compare(got.reshape(1), want.reshape(1), diff, cv::CMP_NE);
    EXPECT_EQ(cv::countNonZero(diff), 0) << what;
}

class ProcessingChain : public ::testing::TestWithParam<ChainCase> {};
TEST_P(ProcessingChain, SameBytesAsTheOpenCvChain) {
    const ChainCase& c = GetParam();
    ProcessingSwitches sw;
    // Every image output is on, so one pass checks depth, IR and both mapped streams, plus the
    // measure marker.
    sw.irImage = sw.mapperRgbToDepth = sw.mapperRgbToIr = true;
    sw.slopeMin = c.slopeMin;
    sw.slopeMax = c.slopeMax;
    sw.blackBackground = c.black;
    sw.measureMarker = true;
    sw.measurePointX = c.cols / 3;
    sw.measurePointY = c.rows / 4;
    FrameProcessor processor;
    FrameSet display;
    // Two frames through one processor and one display set: the second reuses the first's images.
    for (unsigned frame = 0; frame < 2; ++frame) {
        // Seeds 17 and 18 give the two frames different values, so a stale image left from the
        // first would show as a mismatch.
        const FrameSet working = chainInput(c, 17u + frame);
        // The depth probe starts at its default and so is expected at (cols / 2, rows / 2); the IR
        // probe is placed at a fifth of each side.
        ProbePoint depthProbe, irProbe{c.cols / 5, c.rows / 5};
        processor.process(working, sw, depthProbe, irProbe, display);

        cv::Mat depth = chainDepth(working.depth, sw);
        const cv::Point d(c.cols / 2, c.rows / 2);
        const int depthValue = working.depth.at<uint16_t>(d);
        // The reference marks are drawn in a fixed order: probe dot, value text 60 left and 20
        // above, then the radius-6 measure dot, all white.
        cv::circle(depth, d, 4, cv::Scalar(255, 255, 255), cv::FILLED);
        cv::putText(depth, std::to_string(depthValue) + " mm", d - cv::Point(60, 20), cv::FONT_HERSHEY_DUPLEX,
                    1.0, cv::Scalar(255, 255, 255), 1, cv::LINE_8);
        cv::circle(depth, cv::Point(sw.measurePointX, sw.measurePointY), 6, cv::Scalar(255, 255, 255),
                   cv::FILLED);
        cv::Mat ir = chainIr(working.ir);
        const cv::Point i(c.cols / 5, c.rows / 5);
        const int irValue = working.ir.at<uint16_t>(i);
        // The IR marks use the same threshold as the IrMarker cases: black above 2500, white
        // otherwise, for dot and text alike.
        const cv::Scalar mark = irValue > 2500 ? cv::Scalar(0) : cv::Scalar(255);
        cv::circle(ir, i, 4, mark, cv::FILLED);
        cv::putText(ir, std::to_string(irValue), irTextOrigin({i.x, i.y}), cv::FONT_HERSHEY_DUPLEX, 1.0, mark,
                    1, cv::LINE_8);

        const std::string at = std::string(c.name) + " frame " + std::to_string(frame);
        expectSameBytes(display.depth, depth, "depth, " + at);
        expectSameBytes(display.ir, ir, "IR, " + at);
        // Mapped streams get the colour chain only, with no marks.
        expectSameBytes(display.mappedDepth, chainDepth(working.mappedDepth, sw), "mapped depth, " + at);
        expectSameBytes(display.mappedIr, chainIr(working.mappedIr), "mapped IR, " + at);
    }
}
// Besides the scene and random data, the cases cover an odd size, views with non-contiguous rows,
// equal, reversed and zero bounds, and the full 16-bit window; the last argument names each test
// after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessingChain,
    ::testing::Values(ChainCase{"scene", 480, 640, false, false, 250, 1450, true},
                      ChainCase{"sceneNoBlack", 480, 640, false, false, 250, 1450, false},
                      ChainCase{"random", 480, 640, true, false, 500, 4500, true},
                      ChainCase{"randomOddSize", 37, 53, true, false, 250, 1450, true},
                      ChainCase{"randomView", 61, 97, true, true, 250, 1450, false},
                      ChainCase{"equalBounds", 40, 70, true, false, 1000, 1000, true},
                      ChainCase{"reversedBounds", 40, 70, true, false, 2000, 1000, false},
                      ChainCase{"noUsableBound", 40, 70, true, false, 0, 0, true},
                      ChainCase{"wideWindow", 40, 70, true, false, 0, 65535, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
