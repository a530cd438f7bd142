/*
 * Plans the snapshot's files from the switches and the images present, then writes each planned
 * file in that order. IR goes through the IR table to PNG, and colour is swapped to B, G, R. Depth
 * is written as binary PGM under a .ppm name, and the point cloud as text through the camera's
 * parameters and the injected conversion. Every planned file ends in either the written list or
 * the failed list, and snapshotNotice turns those lists into the message. snapshotPlan and
 * writeSnapshot both use planFiles, so the listed names match the files written.
 */
#include "Snapshot.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "FalseColour.h"

namespace {

// QFile::encodeName gives the path in the local file-system encoding, the form that fopen and
// cv::imwrite take.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Closes explicitly so that a failed flush counts as a failed write.
bool closeChecked(FilePtr& f) {
    // The file is released from the FilePtr first so that its closer does not close it a second
    // time. fflush and ferror catch a buffered write that fails late.
    FILE* raw = f.release();
    const bool flushed = std::fflush(raw) == 0 && !std::ferror(raw);
    return std::fclose(raw) == 0 && flushed;
}

bool imwriteChecked(const QString& path, const cv::Mat& image) {
    try {
        // cv::imwrite signals some failures by returning false and others by throwing
        // cv::Exception; both end as false here.
        return cv::imwrite(localPath(path), image);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool usableParams(const MxCameraParameters& p) {
    // Zero or non-finite focal lengths, or a non-finite centre, make writePointCloudText refuse
    // before it opens the file.
    return std::isfinite(p.fx) && std::isfinite(p.fy) && std::isfinite(p.cx) && std::isfinite(p.cy) &&
           p.fx != 0.0 && p.fy != 0.0;
}

}  // namespace

QString snapshotFileName(SnapshotFile file, int camIndex, const QString& time, bool wdr) {
    const char* pattern = "";
    switch (file) {
        case SnapshotFile::Ir:
            pattern = "/Vexa%1_IR_%2.png";
            break;
        case SnapshotFile::Rgb:
            pattern = "/Vexa%1_RGB_%2.bmp";
            break;
        case SnapshotFile::MappedRgb:
            pattern = "/Vexa%1_MappedRGB_%2.bmp";
            break;
        case SnapshotFile::MappedDepth:
            pattern = "/Vexa%1_MappedDepth_%2.ppm";
            break;
        case SnapshotFile::MappedIr:
            pattern = "/Vexa%1_MappedIR_%2.png";
            break;
        case SnapshotFile::Depth:
            pattern = wdr ? "/Vexa%1_WDR_Depth_%2.ppm" : "/Vexa%1_Depth_%2.ppm";
            break;
        case SnapshotFile::MappedPointCloud:
            pattern = "/Vexa%1_Mapped_PointCloud_%2.txt";
            break;
        case SnapshotFile::PointCloud:
            pattern = wdr ? "/Vexa%1_WDR_PointCloud_%2.txt" : "/Vexa%1_PointCloud_%2.txt";
            break;
    }
    // Example: camIndex 2, Depth and wdr set give "/Vexa2_WDR_Depth_<time>.ppm". The leading slash
    // joins the name to the folder.
    return QString::fromLatin1(pattern).arg(QString::number(camIndex), time);
}

namespace {

struct PlannedFile {
    SnapshotFile file;
    const cv::Mat* image;
};

// At most six images and one point cloud, in writing order.
int planFiles(const FrameSet& s, const SnapshotSwitches& sw, PlannedFile (&out)[7]) {
    int n = 0;
    auto add = [&](bool on, SnapshotFile f, const cv::Mat& m) {
        // An empty image is left out of the plan entirely, so it is neither written nor reported
        // as failed. n stays at most 7 because add runs at most seven times.
        if (on && !m.empty()) out[n++] = {f, &m};
    };
    add(sw.irImage, SnapshotFile::Ir, s.ir);
    add(sw.rgbImage, SnapshotFile::Rgb, s.rgb);
    add(sw.mapperDepthToRgb, SnapshotFile::MappedRgb, s.mappedRgb);
    add(sw.mapperRgbToDepth, SnapshotFile::MappedDepth, s.mappedDepth);
    add(sw.mapperRgbToIr, SnapshotFile::MappedIr, s.mappedIr);
    add(sw.depthImage, SnapshotFile::Depth, s.depth);
    if (sw.pointCloud) {
        // With the colour-to-depth mapping on, the cloud comes from the mapped depth and is later
        // placed with the colour sensor's parameters. Otherwise it comes from the raw depth with
        // the depth sensor's parameters.
        if (sw.mapperRgbToDepth)
            add(true, SnapshotFile::MappedPointCloud, s.mappedDepth);
        else
            add(true, SnapshotFile::PointCloud, s.depth);
    }
    return n;
}

}  // namespace

QStringList snapshotPlan(const FrameSet& saveSet, const SnapshotSwitches& sw, int camIndex,
                         const QString& time) {
    PlannedFile files[7];
    const int n = planFiles(saveSet, sw, files);
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << snapshotFileName(files[i].file, camIndex, time, sw.wdr).mid(1);
    return names;
}

bool writePgm(const std::string& path, const cv::Mat& image) {
    if (image.empty() || (image.type() != CV_16UC1 && image.type() != CV_8UC1)) return false;
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    const bool wide = image.type() == CV_16UC1;
    // The header holds the magic P5, then width and height, then the largest sample: 65535 for
    // 16-bit, 255 for 8-bit.
    if (std::fprintf(f.get(), "P5\n%d %d\n%d\n", image.cols, image.rows, wide ? 65535 : 255) < 0)
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(image.cols) * (wide ? 2 : 1));
    for (int r = 0; r < image.rows; ++r) {
        if (wide) {
            const auto* p = image.ptr<uint16_t>(r);
            for (int c = 0; c < image.cols; ++c) {
                // Wide samples are stored most significant byte first: 0x1234 becomes 0x12 then
                // 0x34.
                row[2 * static_cast<size_t>(c)] = static_cast<uint8_t>(p[c] >> 8);
                row[2 * static_cast<size_t>(c) + 1] = static_cast<uint8_t>(p[c] & 0xFF);
            }
        } else {
            std::copy(image.ptr<uint8_t>(r), image.ptr<uint8_t>(r) + image.cols, row.begin());
        }
        // A short write returns false, and the FilePtr then closes the file.
        if (std::fwrite(row.data(), 1, row.size(), f.get()) != row.size()) return false;
    }
    return closeChecked(f);
}

bool writePointCloudText(const std::string& path, const cv::Mat& depth16, MxCameraParameters params,
                         const DepthToWorld& toWorld) {
    if (depth16.type() != CV_16UC1 || !usableParams(params)) return false;
    FilePtr f(std::fopen(path.c_str(), "w"));
    if (!f) return false;
    // Each buffer holds one row at most. Each row's non-zero pixels are packed to the front and
    // converted in a single call with count n.
    std::vector<MxDepthVector3> pixels(static_cast<size_t>(depth16.cols));
    std::vector<MxVector3f> world(static_cast<size_t>(depth16.cols));
    char line[128];
    for (int r = 0; r < depth16.rows; ++r) {
        const auto* p = depth16.ptr<uint16_t>(r);
        int n = 0;
        for (int c = 0; c < depth16.cols; ++c) {
            // Zero depth produces no point, so the file has one line per non-zero pixel.
            if (p[c] == 0) continue;
            pixels[static_cast<size_t>(n++)] = MxDepthVector3{c, r, p[c]};
        }
        if (n == 0) continue;
        // A non-zero status from the conversion makes the whole file count as failed.
        if (toWorld(pixels.data(), world.data(), n, &params) != 0) return false;
        for (int i = 0; i < n; ++i) {
            const MxVector3f& w = world[static_cast<size_t>(i)];
            const int len = std::snprintf(line, sizeof line, "%g\t%g\t%g\n", static_cast<double>(w.x),
                                          static_cast<double>(w.y), static_cast<double>(w.z));
            if (len < 0 ||
                std::fwrite(line, 1, static_cast<size_t>(len), f.get()) != static_cast<size_t>(len))
                return false;
        }
    }
    return closeChecked(f);
}

SnapshotOutcome writeSnapshot(const FrameSet& saveSet, const SnapshotSwitches& sw, int camIndex,
                              const QString& folder, const QString& time,
                              const CameraParamsReader& readParams, const DepthToWorld& toWorld) {
    SnapshotOutcome outcome;
    PlannedFile files[7];
    const int n = planFiles(saveSet, sw, files);
    // One conversion buffer is reused across all files. The save set's images are only read,
    // through const references.
    cv::Mat converted;
    for (int i = 0; i < n; ++i) {
        const QString name = snapshotFileName(files[i].file, camIndex, time, sw.wdr);
        const QString path = folder + name;
        const cv::Mat& image = *files[i].image;
        bool ok = false;
        switch (files[i].file) {
            case SnapshotFile::Ir:
                // IR that is not 16-bit is not written and counts as failed.
                if (image.type() == CV_16UC1) {
                    IrTable::instance().apply(image, converted);
                    ok = imwriteChecked(path, converted);
                }
                break;
            case SnapshotFile::Rgb:
            case SnapshotFile::MappedRgb:
                // The camera delivers R, G, B; the writers expect B, G, R.
                cv::cvtColor(image, converted, cv::COLOR_BGR2RGB);
                ok = imwriteChecked(path, converted);
                break;
            case SnapshotFile::MappedDepth:
            case SnapshotFile::Depth:
                ok = writePgm(localPath(path), image);
                break;
            case SnapshotFile::MappedIr:
                ok = imwriteChecked(path, image);
                break;
            case SnapshotFile::MappedPointCloud:
            case SnapshotFile::PointCloud: {
                MxCameraParameters params{};
                const int sensor =
                    files[i].file == SnapshotFile::MappedPointCloud ? MX_SENSOR_COLOR : MX_SENSOR_DEPTH;
                // A failed parameter read skips the writer, because && short-circuits, and the
                // file counts as failed.
                ok = readParams(sensor, &params) == 0 &&
                     writePointCloudText(localPath(path), image, params, toWorld);
                break;
            }
        }
        (ok ? outcome.written : outcome.failed) << name.mid(1);
    }
    return outcome;
}

SnapshotNotice snapshotNotice(const SnapshotOutcome& outcome, const QString& appDir, const QString& time) {
    SnapshotNotice notice;
    // With no planned file, kind stays None and showNotice displays nothing.
    if (!outcome.attempted()) return notice;
    if (outcome.failed.isEmpty()) {
        notice.kind = SnapshotNotice::Success;
        notice.title = QStringLiteral("Notice");
        notice.text = QStringLiteral("Save success in %1/SaveImage/%2").arg(appDir, time);
    } else {
        notice.kind = SnapshotNotice::Warning;
        notice.title = QStringLiteral("Notice");
        // Example: two failures give the folder line followed by the two file names, one per line.
        notice.text = QStringLiteral("Save failed in %1/SaveImage/%2:\n%3")
                          .arg(appDir, time, outcome.failed.join('\n'));
    }
    return notice;
}
