// Snapshot files: names, the 16-bit files bit for bit, the point-cloud text, failures and the notice,
// and a save set that one snapshot's conversions leave as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "QtPrint.h"
#include "Snapshot.h"
#include "support/TempDir.h"

namespace {

// A fixed time stamp, so each expected name and notice text can be compared exactly.
const QString kTime = QStringLiteral("2024_05_01_10_20_30");

// Reads a file's bytes unchanged, so binary images compare byte for byte.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fits the conversion signature that writeSnapshot and writePointCloudText take, passing 0 as the
// first argument of MxConvertDepthToWorld.
int realToWorld(const MxDepthVector3* d, MxVector3f* w, int n, const MxCameraParameters* p) {
    return MxConvertDepthToWorld(0, d, w, n, p);
}

// Builds a reader that hands out colour for MX_SENSOR_COLOR and depth for any other sensor, and
// returns status as its result. When sensors is given, it records each sensor asked for. Only the
// pointer is captured, so that vector must outlive the reader.
CameraParamsReader paramsReader(MxCameraParameters depth, MxCameraParameters colour, int status = 0,
                                std::vector<int>* sensors = nullptr) {
    return [=](int sensor, MxCameraParameters* out) {
        if (sensors) sensors->push_back(sensor);
        *out = sensor == MX_SENSOR_COLOR ? colour : depth;
        return status;
    };
}

struct NameCase {
    SnapshotFile file;
    int cam;
    bool wdr;
    const char* name;
};
class SnapshotNames : public ::testing::TestWithParam<NameCase> {};
// Each name starts with a slash and carries the camera number. In these cases WDR appears only for
// plain depth and the plain point cloud, never for RGB, mapped IR or the mapped cloud, even with
// wdr set.
TEST_P(SnapshotNames, Exact) {
    const NameCase& c = GetParam();
    EXPECT_EQ(snapshotFileName(c.file, c.cam, kTime, c.wdr), QString::fromLatin1(c.name));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotNames,
    ::testing::Values(
        NameCase{SnapshotFile::Ir, 1, false, "/Vexa1_IR_2024_05_01_10_20_30.png"},
        NameCase{SnapshotFile::Depth, 1, false, "/Vexa1_Depth_2024_05_01_10_20_30.ppm"},
        NameCase{SnapshotFile::Depth, 0, true, "/Vexa0_WDR_Depth_2024_05_01_10_20_30.ppm"},
        NameCase{SnapshotFile::Rgb, 0, true, "/Vexa0_RGB_2024_05_01_10_20_30.bmp"},
        NameCase{SnapshotFile::MappedRgb, 1, false, "/Vexa1_MappedRGB_2024_05_01_10_20_30.bmp"},
        NameCase{SnapshotFile::MappedDepth, 0, false, "/Vexa0_MappedDepth_2024_05_01_10_20_30.ppm"},
        NameCase{SnapshotFile::MappedIr, 1, true, "/Vexa1_MappedIR_2024_05_01_10_20_30.png"},
        NameCase{SnapshotFile::PointCloud, 0, false, "/Vexa0_PointCloud_2024_05_01_10_20_30.txt"},
        NameCase{SnapshotFile::PointCloud, 1, true, "/Vexa1_WDR_PointCloud_2024_05_01_10_20_30.txt"},
        NameCase{SnapshotFile::MappedPointCloud, 0, true,
                 "/Vexa0_Mapped_PointCloud_2024_05_01_10_20_30.txt"}));

// Every frame of a set at 4 × 5, with IR at 3824 so its 8-bit file saturates. The mapped frames
// are deep copies, so no two frames share pixels.
FrameSet fullSet() {
    FrameSet s;
    s.depth = cv::Mat(4, 5, CV_16UC1, cv::Scalar(1200));
    s.ir = cv::Mat(4, 5, CV_16UC1, cv::Scalar(3824));
    s.rgb = cv::Mat(4, 5, CV_8UC3, cv::Scalar(10, 20, 30));
    s.mappedRgb = s.rgb.clone();
    s.mappedDepth = s.depth.clone();
    s.mappedIr = s.ir.clone();
    return s;
}

struct PlanCase {
    const char* name;
    int cam;
    SnapshotSwitches sw;
    QStringList files;
};
class SnapshotPlans : public ::testing::TestWithParam<PlanCase> {};
// Plans list bare names, without the leading slash of snapshotFileName, in the order the files are
// written.
TEST_P(SnapshotPlans, FilesInOrder) {
    EXPECT_EQ(snapshotPlan(fullSet(), GetParam().sw, GetParam().cam, kTime), GetParam().files)
        << GetParam().name;
}
// Sets only irImage on the default switches; the camera cases show this plans both the IR file and
// the depth file, while the all-false case plans none.
SnapshotSwitches irDepth() {
    SnapshotSwitches sw;
    sw.irImage = true;
    return sw;
}
// Aggregate order fills the seven image and cloud switches before wdr.
SnapshotSwitches all(bool wdr) {
    SnapshotSwitches sw{true, true, true, true, true, true, true, wdr};
    return sw;
}
// Sets pointCloud alone, with wdr chosen; the multi-range case plans the WDR depth file ahead of
// the WDR cloud.
SnapshotSwitches cloud(bool wdr) {
    SnapshotSwitches sw;
    sw.pointCloud = true;
    sw.wdr = wdr;
    return sw;
}
// With every switch on, the plan names the mapped cloud rather than the plain one and puts depth
// after all the mapped image files.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotPlans,
    ::testing::Values(
        PlanCase{"camera0",
                 0,
                 irDepth(),
                 {"Vexa0_IR_2024_05_01_10_20_30.png", "Vexa0_Depth_2024_05_01_10_20_30.ppm"}},
        PlanCase{"camera1",
                 1,
                 irDepth(),
                 {"Vexa1_IR_2024_05_01_10_20_30.png", "Vexa1_Depth_2024_05_01_10_20_30.ppm"}},
        PlanCase{"multiRangeCloud",
                 0,
                 cloud(true),
                 {"Vexa0_WDR_Depth_2024_05_01_10_20_30.ppm", "Vexa0_WDR_PointCloud_2024_05_01_10_20_30.txt"}},
        PlanCase{"everything",
                 1,
                 all(false),
                 {"Vexa1_IR_2024_05_01_10_20_30.png", "Vexa1_RGB_2024_05_01_10_20_30.bmp",
                  "Vexa1_MappedRGB_2024_05_01_10_20_30.bmp", "Vexa1_MappedDepth_2024_05_01_10_20_30.ppm",
                  "Vexa1_MappedIR_2024_05_01_10_20_30.png", "Vexa1_Depth_2024_05_01_10_20_30.ppm",
                  "Vexa1_Mapped_PointCloud_2024_05_01_10_20_30.txt"}},
        PlanCase{"nothing", 0, SnapshotSwitches{false, false, false, false, false, false, false, false}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Expects a binary PGM header, then each value as two bytes with the high byte first, so 256
// becomes 01 00 and 0xABCD becomes ab cd. imread must then give back the same 16-bit frame despite
// the .ppm extension.
TEST(Snapshot, SixteenBitFilesAreBinaryPgmBitExact) {
    TempDir dir;
    cv::Mat depth(2, 3, CV_16UC1);
    const uint16_t values[] = {0, 1, 255, 256, 0xABCD, 65535};
    for (int i = 0; i < 6; ++i)
        depth.at<uint16_t>(i / 3, i % 3) = values[i];
    const std::string path = dir.path() + "/Vexa0_Depth_x.ppm";
    ASSERT_TRUE(writePgm(path, depth));
    const std::string expected =
        std::string("P5\n3 2\n65535\n") + std::string("\x00\x00\x00\x01\x00\xff\x01\x00\xab\xcd\xff\xff", 12);
    EXPECT_EQ(readAll(path), expected);
    const cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_16UC1);
    EXPECT_EQ(cv::norm(back, depth, cv::NORM_INF), 0);
}

TEST(Snapshot, PointCloudTextOfASmallFrame) {
    TempDir dir;
    cv::Mat depth(2, 3, CV_16UC1, cv::Scalar(0));
    depth.at<uint16_t>(0, 1) = 100;
    depth.at<uint16_t>(1, 0) = 1000;
    depth.at<uint16_t>(1, 2) = 3;
    MxCameraParameters p{3, 4, 1, 0.5, {}};
    const std::string path = dir.path() + "/cloud.txt";
    ASSERT_TRUE(writePointCloudText(path, depth, p, realToWorld));
    // Zero-depth pixels give no line, and each other pixel gives x, y and depth separated by tabs.
    // The expected lines fit x = (column − 1) × depth / 3 and y = (row − 0.5) × depth / 4. For
    // example, column 0, row 1, depth 1000 gives −333.333 and 125, shown to six significant
    // digits.
    EXPECT_EQ(readAll(path), "0\t-12.5\t100\n-333.333\t125\t1000\n1\t0.375\t3\n");

    // A frame with no depth at all still succeeds and leaves an empty file.
    ASSERT_TRUE(writePointCloudText(path, cv::Mat(3, 3, CV_16UC1, cv::Scalar(0)), p, realToWorld));
    EXPECT_EQ(readAll(path), "");
}

TEST(Snapshot, WritesFilesAndReadsThemBack) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    FrameSet set = fullSet();
    // A zero pixel checks that the depth file read back keeps holes as zero.
    set.depth.at<uint16_t>(0, 0) = 0;
    std::vector<int> sensors;
    const auto outcome =
        writeSnapshot(set, all(false), 1, folder, kTime,
                      paramsReader({500, 500, 2, 2, {}}, {600, 600, 3, 3, {}}, 0, &sensors), realToWorld);
    EXPECT_TRUE(outcome.failed.isEmpty()) << outcome.failed.join(',').toStdString();
    // Seven switches are on, so seven files are written and none fail.
    EXPECT_EQ(outcome.written.size(), 7);
    EXPECT_EQ(sensors, std::vector<int>{MX_SENSOR_COLOR});  // the mapped cloud uses the colour sensor

    const cv::Mat ir = cv::imread(dir.path() + "/Vexa1_IR_2024_05_01_10_20_30.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(ir.type(), CV_8UC1);
    EXPECT_EQ(ir.at<uint8_t>(0, 0), 255);  // 3824 and above
    const cv::Mat rgb = cv::imread(dir.path() + "/Vexa1_RGB_2024_05_01_10_20_30.bmp", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(rgb.type(), CV_8UC3);
    EXPECT_EQ(rgb.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));  // B, G, R in the file: the camera's R is 10
    const cv::Mat mappedIr =
        cv::imread(dir.path() + "/Vexa1_MappedIR_2024_05_01_10_20_30.png", cv::IMREAD_UNCHANGED);
    // Mapped IR keeps 16 bits in its PNG, unlike the 8-bit IR file.
    ASSERT_EQ(mappedIr.type(), CV_16UC1);
    EXPECT_EQ(mappedIr.at<uint16_t>(0, 0), 3824);
    const cv::Mat depth =
        cv::imread(dir.path() + "/Vexa1_Depth_2024_05_01_10_20_30.ppm", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(cv::norm(depth, set.depth, cv::NORM_INF), 0);
}

// const only guards the cv::Mat headers; their pixel buffers can still be written, so the test
// compares against deep copies taken first and against a second snapshot's files.
TEST(Snapshot, ConvertingForOneSnapshotNeverChangesTheNext) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const FrameSet set = fullSet();
    const FrameSet before{set.depth.clone(),     set.ir.clone(),          set.rgb.clone(),
                          set.mappedRgb.clone(), set.mappedDepth.clone(), set.mappedIr.clone()};
    // The cloud is off, so the empty camera parameters are never read.
    SnapshotSwitches sw = all(false);
    sw.pointCloud = false;
    const auto reader = paramsReader({}, {});
    writeSnapshot(set, sw, 0, folder, QStringLiteral("a"), reader, realToWorld);
    writeSnapshot(set, sw, 0, folder, QStringLiteral("b"), reader, realToWorld);
    EXPECT_EQ(cv::norm(set.ir, before.ir, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(set.rgb, before.rgb, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(set.mappedRgb, before.mappedRgb, cv::NORM_INF), 0);
    EXPECT_EQ(readAll(dir.path() + "/Vexa0_IR_a.png"), readAll(dir.path() + "/Vexa0_IR_b.png"));
    EXPECT_EQ(readAll(dir.path() + "/Vexa0_RGB_a.bmp"), readAll(dir.path() + "/Vexa0_RGB_b.bmp"));
}

TEST(Snapshot, UnwritableFolderWarnsWithTheFailedNames) {
    TempDir dir;
    // A folder that does not exist makes every planned file fail, and the notice names them
    // instead of reporting success.
    const QString folder = QString::fromStdString(dir.path()) + "/missing";
    const auto outcome =
        writeSnapshot(fullSet(), irDepth(), 0, folder, kTime, paramsReader({}, {}), realToWorld);
    EXPECT_TRUE(outcome.written.isEmpty());
    EXPECT_EQ(outcome.failed,
              QStringList({"Vexa0_IR_2024_05_01_10_20_30.png", "Vexa0_Depth_2024_05_01_10_20_30.ppm"}));
    const SnapshotNotice notice = snapshotNotice(outcome, "/app", kTime);
    EXPECT_EQ(notice.kind, SnapshotNotice::Warning);
    EXPECT_FALSE(notice.text.contains("success"));
    EXPECT_TRUE(notice.text.contains("Vexa0_IR_2024_05_01_10_20_30.png"));
    EXPECT_TRUE(notice.text.contains("Vexa0_Depth_2024_05_01_10_20_30.ppm"));
}

struct ParamsCase {
    const char* name;
    MxCameraParameters params;
    int status;
};
class CloudParams : public ::testing::TestWithParam<ParamsCase> {};
// A failed read, zero values or an infinite value must each put the cloud in the failed list and
// raise a warning, while the other planned file still succeeds. Any cloud file left behind must
// hold no nan or inf text.
TEST_P(CloudParams, FailedOrUnusableParametersWriteNoCloud) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const auto outcome = writeSnapshot(fullSet(), cloud(false), 0, folder, kTime,
                                       paramsReader(GetParam().params, {}, GetParam().status), realToWorld);
    EXPECT_EQ(outcome.failed, QStringList({"Vexa0_PointCloud_2024_05_01_10_20_30.txt"})) << GetParam().name;
    EXPECT_EQ(snapshotNotice(outcome, "/app", kTime).kind, SnapshotNotice::Warning);
    std::ifstream in(dir.path() + "/Vexa0_PointCloud_2024_05_01_10_20_30.txt");
    if (in) {
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, CloudParams,
                         ::testing::Values(ParamsCase{"failedRead", {500, 500, 1, 1, {}}, -3},
                                           ParamsCase{"zeroFocal", {0, 0, 0, 0, {}}, 0},
                                           ParamsCase{"infinite", {1.0 / 0.0, 500, 0, 0, {}}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoticeCase {
    QStringList written, failed;
    SnapshotNotice::Kind kind;
    QString text;
};
class Notices : public ::testing::TestWithParam<NoticeCase> {};
TEST_P(Notices, Text) {
    // The notice path is the application folder given here, then SaveImage and the time stamp.
    const SnapshotNotice n = snapshotNotice({GetParam().written, GetParam().failed}, "/opt/tool/bin", kTime);
    EXPECT_EQ(n.kind, GetParam().kind);
    EXPECT_EQ(n.text, GetParam().text);
}
// Nothing written and nothing failed gives no notice. Any failure makes it a warning, even when
// other files were written, with the failed names after a colon and a newline.
INSTANTIATE_TEST_SUITE_P(
    Cases, Notices,
    ::testing::Values(NoticeCase{{}, {}, SnapshotNotice::None, {}},
                      NoticeCase{{"a.png"},
                                 {},
                                 SnapshotNotice::Success,
                                 "Save success in /opt/tool/bin/SaveImage/2024_05_01_10_20_30"},
                      NoticeCase{{"a.png"},
                                 {"b.ppm"},
                                 SnapshotNotice::Warning,
                                 "Save failed in /opt/tool/bin/SaveImage/2024_05_01_10_20_30:\nb.ppm"}));

}  // namespace
