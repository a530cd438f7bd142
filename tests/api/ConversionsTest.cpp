// Camera parameters and the conversions between depth pixels and world points.
#include <cmath>
#include <cstring>
#include <limits>

#include "ApiSupport.h"

namespace {

// Depth intrinsics in the order fx, fy, cx, cy, with an all-zero distortion. The standalone
// conversions take them directly, and DepthFramesToWorldPoints writes the same four values to the
// camera, so both tests derive their expectations from one set. Example: column 0 at depth 800
// gives x = (0 - 320) / 500 * 800 = -512.
constexpr MxCameraParameters kDepth{500.0, 520.0, 320.0, 240.0, {}};

// Builds one 76-byte calibration record: the 4-byte selector in host byte order, then a row-major
// 3x3 matrix of nine doubles (72 bytes) with fx and cx on the first row and fy and cy on the
// second. Selector 0 feeds the depth parameters and selector 2 the colour ones in the tests below.
// The result is the set's status code.
int setIntrinsic(MxDeviceHandle h, uint32_t selector, double fx, double fy, double cx, double cy) {
    uint8_t record[76] = {};
    const double m[9] = {fx, 0, cx, 0, fy, cy, 0, 0, 1};
    std::memcpy(record, &selector, 4);
    std::memcpy(record + 4, m, sizeof m);
    return Mx2_SetProperty(h, 0, MxPropertyPrivateCalibration, record, sizeof record);
}

// A depth frame of the caller's: depth d(i) = 500 + i % 3000, with 0 and 0xFFFF sprinkled in.
struct OwnFrame {
    // Pixels are filled row-major over width * height, counted in size_t. Zero is tested before
    // 0xFFFF, so an index that is a multiple of both 97 and 89 (8633) is 0. Index 1 is 501 and
    // index 89 is 0xFFFF, and valid depths stay within 500..3499.
    OwnFrame(int width, int height) : pixels(std::size_t(width) * height) {
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = i % 97 == 0 ? 0 : (i % 89 == 0 ? 0xFFFF : uint16_t(500 + i % 3000));
        }
        frame.frameType = MxDepthFrame;
        // The frame points into pixels, so it is usable only while this object lives and the
        // vector is not resized.
        frame.pFrameData = reinterpret_cast<uint8_t*>(pixels.data());
        // Length in bytes at two per pixel: 614400 for 640x480.
        frame.dataLen = uint32_t(pixels.size() * 2);
        frame.width = uint16_t(width);
        frame.height = uint16_t(height);
    }
    std::vector<uint16_t> pixels;
    MxFrame frame{};
};

}  // namespace

TEST(Conversions, PixelToWorldAndBack) {
    const MxDepthVector3 pixels[] = {
        {320, 240, 1000}, {0, 0, 800}, {639, 479, 4500}, {100, 400, 65535}, {17, 33, 1}};
    MxVector3f world[5];
    MxDepthVector3 back[5];
    // With no handle and session 0, explicit parameters are enough: both directions convert all
    // five points without an opened camera.
    ASSERT_EQ(Mx2_ConvertDepthToWorld(nullptr, 0, pixels, world, 5, &kDepth), 0);
    ASSERT_EQ(Mx2_ConvertWorldToDepth(nullptr, 0, world, back, 5, &kDepth), 0);
    EXPECT_FLOAT_EQ(world[0].x, 0.0f);
    EXPECT_FLOAT_EQ(world[0].y, 0.0f);
    EXPECT_FLOAT_EQ(world[0].z, 1000.0f);
    // Pixel (0, 0) at depth 800: x = (0 - 320) / 500 * 800 = -512.
    EXPECT_FLOAT_EQ(world[1].x, -320.0f / 500.0f * 800.0f);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const int x = back[i].depthX, y = back[i].depthY, z = back[i].depthZ;
        const int px = pixels[i].depthX, py = pixels[i].depthY, pz = pixels[i].depthZ;
        // Truncation toward zero: the pixel itself or, after float rounding, the one before it.
        EXPECT_LE(std::abs(x - px), 1);
        EXPECT_LE(std::abs(y - py), 1);
        // Depth, unlike column and row, returns unchanged, including the extremes 1 and 65535.
        EXPECT_EQ(z, pz);
    }
    // The principal point comes back exactly.
    EXPECT_EQ(int{back[0].depthX}, 320);
    EXPECT_EQ(int{back[0].depthY}, 240);

    // Depth 0 is the origin wherever the pixel is.
    const MxDepthVector3 none[] = {{12, 400, 0}};
    // Prefilled with ones so that a written zero can be told apart from an untouched field.
    MxVector3f origin{1, 1, 1};
    ASSERT_EQ(MxConvertDepthToWorld(7, none, &origin, 1, &kDepth), 0);
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(origin.y, 0.0f);
    EXPECT_EQ(origin.z, 0.0f);
}

TEST(Conversions, PointsWithoutAPixelAndNullPointers) {
    // A point that cannot be projected is the zero point; the others are converted and the call
    // succeeds. Depth beyond 16 bits saturates instead of wrapping.
    struct Point {
        MxVector3f world;
        int x, y, z;
    };
    const Point points[] = {
        {{10, 20, 0}, 0, 0, 0},               // z = 0
        {{100, -50, 1000}, 370, 214, 1000},   // 100 / 1000 * 500 + 320, -50 / 1000 * 520 + 240
        {{1e30f, 0, 1}, 0, 0, 0},             // column beyond 32 bits
        {{0, 0, -0.0f}, 0, 0, 0},             // negative zero
        {{0, 0, 70000}, 320, 240, 65535},     // 70000 would wrap to 4464
        {{0, 0, 65535.9f}, 320, 240, 65535},  // truncated, not rounded up past the top
        {{0, 0, std::numeric_limits<float>::infinity()}, 0, 0, 0},
        {{std::numeric_limits<float>::quiet_NaN(), 0, 500}, 0, 0, 0},
    };
    constexpr int n = sizeof points / sizeof points[0];
    MxVector3f world[n];
    for (int i = 0; i < n; ++i)
        world[i] = points[i].world;
    MxDepthVector3 depth[n];
    // Every byte is set to 0x55, so an unwritten entry reads 0x5555 instead of the expected zero.
    std::memset(depth, 0x55, sizeof depth);
    // Convertible and unconvertible points share one batch and the call still returns OK; each
    // point that cannot be converted is zeroed on its own.
    EXPECT_EQ(Mx2_ConvertWorldToDepth(nullptr, 0, world, depth, n, &kDepth), MX_STATUS_OK);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(int{depth[i].depthX}, points[i].x);
        EXPECT_EQ(int{depth[i].depthY}, points[i].y);
        EXPECT_EQ(int{depth[i].depthZ}, points[i].z);
    }

    const MxDepthVector3 pixel{1, 2, 3};
    MxVector3f point{};
    // The focal lengths are zero (order fx, fy, cx, cy), which the pixel-to-world direction
    // refuses with MX_STATUS_INVALID_ARGUMENT further down.
    const MxCameraParameters flat{0.0, 0.0, 1.0, 1.0, {}};
    // Each call runs once while the array is built, in the listed order, and only its code is kept
    // for the loop.
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"depth null", Mx2_ConvertDepthToWorld(nullptr, 0, nullptr, &point, 1, &kDepth)},
        {"world null", Mx2_ConvertDepthToWorld(nullptr, 0, &pixel, nullptr, 1, &kDepth)},
        {"params null", Mx2_ConvertDepthToWorld(nullptr, 0, &pixel, &point, 1, nullptr)},
        {"back: world null", Mx2_ConvertWorldToDepth(nullptr, 0, nullptr, depth, 1, &kDepth)},
        {"back: depth null", Mx2_ConvertWorldToDepth(nullptr, 0, &point, nullptr, 1, &kDepth)},
        {"back: params null", MxConvertWorldToDepth(0, &point, depth, 1, nullptr)},
        {"frame: world null", Mx2_ConvertDepthFrameToWorldVector(nullptr, 0, nullptr, nullptr)},
        {"frame: frame null", Mx2_ConvertDepthFrameToWorldVector(nullptr, 0, nullptr, &point)},
    };
    // The frame cases pass a null handle yet expect the null-pointer code, so missing pointers are
    // reported before the handle is checked. With valid pointers, the same null handle gives
    // MX_STATUS_INVALID_HANDLE below.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, MX_STATUS_NULL_POINTER) << c.what;
    EXPECT_EQ(Mx2_ConvertDepthToWorld(nullptr, 0, &pixel, &point, 1, &flat), MX_STATUS_INVALID_ARGUMENT);
    // A negative count is refused even though every pointer is valid.
    EXPECT_EQ(Mx2_ConvertDepthToWorld(nullptr, 0, &pixel, &point, -1, &kDepth), MX_STATUS_INVALID_ARGUMENT);
    // The frame has dimensions but no pixel buffer, which gives MX_STATUS_NO_DATA rather than a
    // size error.
    MxFrame empty{};
    empty.width = 640;
    empty.height = 480;
    EXPECT_EQ(Mx2_ConvertDepthFrameToWorldVector(nullptr, 0, &empty, &point), MX_STATUS_NO_DATA);
    OwnFrame own(640, 480);
    // A complete frame still needs an opened camera for the frame conversion, unlike the point
    // conversions above.
    EXPECT_EQ(Mx2_ConvertDepthFrameToWorldVector(nullptr, 0, &own.frame, &point), MX_STATUS_INVALID_HANDLE);
}

TEST_F(ApiTest, DepthFramesToWorldPoints) {
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    OwnFrame frame480(640, 480);
    std::vector<MxVector3f> world(640 * 480);
    EXPECT_EQ(Mx2_ConvertDepthFrameToWorldVector(handle, 0, &frame480.frame, world.data()),
              MX_STATUS_INVALID_SIZE)
        << "no factor table before the first start";

    const double fx = kDepth.fx, fy = kDepth.fy, cx = kDepth.cx, cy = kDepth.cy;
    // Selector 0 receives kDepth's values before the start, so the points below are expected from
    // kDepth.
    ASSERT_EQ(setIntrinsic(handle, 0, fx, fy, cx, cy), 0);
    ASSERT_TRUE(startAndSettle(handle));

    // Frames of the full sensor and of its central 360 rows: every point written.
    for (int height : {480, 360}) {
        SCOPED_TRACE(height);
        OwnFrame own(640, height);
        // Prefilled with NaN: any point left unwritten fails ASSERT_NEAR, because every comparison
        // with NaN is false.
        std::vector<MxVector3f> out(std::size_t(640) * height,
                                    MxVector3f{std::nanf(""), std::nanf(""), std::nanf("")});
        ASSERT_EQ(Mx2_ConvertDepthFrameToWorldVector(handle, 0, &own.frame, out.data()), 0);
        // A 360-row frame is taken as the sensor's central rows, so its row r is sensor row r +
        // 60. For 480 rows the offset is 0.
        const int firstRow = (480 - height) / 2;
        int checked = 0;
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < 640; ++c) {
                const std::size_t i = std::size_t(r) * 640 + c;
                const uint16_t d = own.pixels[i];
                const bool none = d == 0 || d == 0xFFFF;
                // Example, 480-row frame, row 0, column 1: d = 501, x = 501 * (1 - 320) / 500 =
                // -319.638, y = 501 * (0 - 240) / 520 = -231.231. Both 0 and 0xFFFF map to the
                // origin.
                const float x = none ? 0.0f : float(d * ((c - cx) / fx));
                const float y = none ? 0.0f : float(d * ((r + firstRow - cy) / fy));
                ASSERT_NEAR(out[i].x, x, 1e-3) << r << "," << c;
                ASSERT_NEAR(out[i].y, y, 1e-3) << r << "," << c;
                ASSERT_EQ(out[i].z, none ? 0.0f : float(d)) << r << "," << c;
                ++checked;
            }
        }
        EXPECT_EQ(checked, 640 * height);
    }

    // A decoded frame of the camera converts the same way.
    MxFrame decoded{};
    ASSERT_NE(readSome(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);
    ASSERT_EQ(Mx2_GetFrame(handle, 0, MxDepthFrame, &decoded), 0);
    // The handle-less form returns MX_STATUS_INVALID_HANDLE for this frame, while the handle form
    // on the next line converts it.
    ASSERT_EQ(MxConvertDepthFrameToWorldVector(0, &decoded, world.data()), MX_STATUS_INVALID_HANDLE)
        << "nothing opened";
    ASSERT_EQ(Mx2_ConvertDepthFrameToWorldVector(handle, 0, &decoded, world.data()), 0);
    const auto* depth = reinterpret_cast<const uint16_t*>(decoded.pFrameData);
    // The sensor centre, 240 * 640 + 320 = 153920, taking the decoded frame as 640 wide.
    const std::size_t centre = 240 * 640 + 320;
    const uint16_t dc = depth[centre];
    // Only 0xFFFF needs mapping to 0; a raw 0 converts to 0 either way.
    EXPECT_EQ(world[centre].z, dc == 0xFFFF ? 0.0f : float(dc));

    // Frames that do not fit the table are refused, not read past its end.
    struct Bad {
        int width, height;
        uint32_t dataLen;  // 0: the frame's own
    } bad[] = {{1280, 720, 0}, {640, 481, 0}, {320, 240, 0}, {640, 480, 640 * 480}, {0, 480, 0}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << b.width << "x" << b.height);
        // The vector uses a width of at least 1 so that the zero-width case still has pixels. The
        // frame's width is then set to the listed value.
        OwnFrame own(std::max(b.width, 1), b.height);
        own.frame.width = uint16_t(b.width);
        if (b.dataLen != 0) own.frame.dataLen = b.dataLen;
        std::vector<MxVector3f> out(own.pixels.size() + 1);
        // Marked per case so that the search finds this refusal's own line naming the frame's
        // width and height.
        markLog();
        EXPECT_EQ(Mx2_ConvertDepthFrameToWorldVector(handle, 0, &own.frame, out.data()),
                  MX_STATUS_INVALID_SIZE);
        EXPECT_NE(logSince().find("frame " + std::to_string(b.width) + "x" + std::to_string(b.height)),
                  std::string::npos);
    }
}

TEST_F(ApiTest, CameraParametersAndColourScaling) {
    MxDeviceHandle handle = openFirst();
    ASSERT_NE(handle, nullptr);
    // Colour calibration for 1920x1080: fx = fy = 1200, principal point (960, 540).
    ASSERT_EQ(setIntrinsic(handle, 2, 1200, 1200, 960, 540), 0);  // the colour sensor at 1920x1080

    MxCameraParameters params{};
    // Drains the transfers recorded so far, so the emptiness check after the refused calls sees
    // only what those calls sent.
    camera_->camera.model.TakeTransfers();
    EXPECT_EQ(Mx2_GetCameraParameters(handle, 0, 0, &params), MX_STATUS_INVALID_SENSOR);
    EXPECT_EQ(Mx2_GetCameraParameters(handle, 0, 3, &params), MX_STATUS_INVALID_SENSOR);
    EXPECT_EQ(Mx2_GetCameraParameters(handle, 0, MX_SENSOR_COLOR, nullptr), MX_STATUS_NULL_POINTER);
    EXPECT_EQ(Mx2_GetCameraExtrinsicParameters(handle, 0, nullptr), MX_STATUS_NULL_POINTER);
    EXPECT_TRUE(camera_->camera.model.TakeTransfers().empty()) << "nothing is read for a refused sensor";
    EXPECT_EQ(Mx2_GetCameraParameters(nullptr, 0, MX_SENSOR_COLOR, &params), MX_STATUS_INVALID_HANDLE);

    struct Case {
        uint16_t width, height;
        double fx, cx, cy;
    } cases[] = {{1920, 1080, 1200, 960, 540},
                 {1280, 720, 800, 640, 360},
                 {640, 360, 400, 320, 180},
                 {640, 480, 1600.0 / 3.0, 320, 240},
                 {800, 600, 1200, 960, 540}};
    // In this order: once the session's colour stream is 480 high, a lens of 640x360 reads as
    // 640x480 (the camera streams 640x480 colour as 640x360).
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The camera's colour lens as it reports it.
        camera_->camera.model.Update([&](vcam::CameraState& s) {
            // The lens record carries the width in bytes 2 and 3 and the height in bytes 4 and 5,
            // low byte first (1920 is 0x80, 0x07). The other four bytes are the same in every
            // case.
            s.lenses[2] = {
                2,  1, uint8_t(c.width), uint8_t(c.width >> 8), uint8_t(c.height), uint8_t(c.height >> 8),
                30, 2};
        });
        ASSERT_EQ(Mx2_GetCameraParameters(handle, 0, MX_SENSOR_COLOR, &params), 0);
        EXPECT_NEAR(params.fx, c.fx, 1e-9);
        // fy is checked against fx because the calibration's fx and fy are both 1200 and are
        // scaled alike.
        EXPECT_NEAR(params.fy, c.fx, 1e-9);
        EXPECT_NEAR(params.cx, c.cx, 1e-9);
        EXPECT_NEAR(params.cy, c.cy, 1e-9);
    }
}
