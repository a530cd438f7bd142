// Snapshot files of one camera: names, image writing, the point-cloud text and the user's notice.
// Works on a copy of the save set, so converting for one snapshot never changes the next.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <opencv2/core.hpp>
#include <string>

#include "FrameSet.h"
#include "morvex_api.h"

struct SnapshotSwitches {
    bool irImage = false;
    bool rgbImage = false;
    bool mapperDepthToRgb = false;
    bool mapperRgbToDepth = false;
    bool mapperRgbToIr = false;
    bool depthImage = true;
    bool pointCloud = false;
    bool wdr = false;  // the multi-range data mode was set
};

enum class SnapshotFile { Ir, Rgb, MappedRgb, MappedDepth, MappedIr, Depth, MappedPointCloud, PointCloud };

// "/Vexa<camera>_<stream>_<time>.<ext>", to be appended to the save folder.
QString snapshotFileName(SnapshotFile file, int camIndex, const QString& time, bool wdr);

// The files a snapshot of this set writes, in writing order (names only).
QStringList snapshotPlan(const FrameSet& saveSet, const SnapshotSwitches& sw, int camIndex,
                         const QString& time);

// Binary PGM (P5, big-endian samples for 16 bits) of a one-channel 8- or 16-bit image.
bool writePgm(const std::string& path, const cv::Mat& image);

// The camera's parameters for a sensor (1 depth, 2 colour); a non-zero status is a failed read.
using CameraParamsReader = std::function<int(int sensor, MxCameraParameters* out)>;
// Pixel to world conversion for count points.
using DepthToWorld = std::function<int(const MxDepthVector3* depth, MxVector3f* world, int count,
                                       const MxCameraParameters* params)>;

// "x\ty\tz\n" for every non-zero pixel, rows top to bottom, %g with six digits. False when the
// parameters cannot place a point (zero or non-finite focal lengths), the file cannot be written or the
// conversion fails.
bool writePointCloudText(const std::string& path, const cv::Mat& depth16, MxCameraParameters params,
                         const DepthToWorld& toWorld);

struct SnapshotOutcome {
    QStringList written;
    QStringList failed;
    bool attempted() const { return !written.isEmpty() || !failed.isEmpty(); }
};

SnapshotOutcome writeSnapshot(const FrameSet& saveSet, const SnapshotSwitches& sw, int camIndex,
                              const QString& folder, const QString& time,
                              const CameraParamsReader& readParams, const DepthToWorld& toWorld);

// The notice shown after a snapshot: nothing when no file was attempted, a success notice only when
// every file was written, otherwise a warning that names the files that failed.
struct SnapshotNotice {
    enum Kind { None, Success, Warning } kind = None;
    QString title;
    QString text;
};
SnapshotNotice snapshotNotice(const SnapshotOutcome& outcome, const QString& appDir, const QString& time);
