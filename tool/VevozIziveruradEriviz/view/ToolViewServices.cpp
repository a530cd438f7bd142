/*
 * Binds the live view's services to the running program. Settings come from ToolSettings, camera
 * parameters from Cam_Control_Single, and frames and point conversion from the Mx SDK calls.
 * Sleeps use QThread and notices appear as message boxes. A single instance is created on first
 * use.
 */
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include "Cam_Control_Single.h"
#include "SwitchTables.h"
#include "ToolSettings.h"
#include "ViewServices.h"

ToolViewServices& ToolViewServices::instance() {
    // A function-local static is built on the first call, and C++ makes that first construction
    // thread-safe.
    static ToolViewServices services;
    return services;
}

int ToolViewServices::sampleStep() const {
    return ToolSettings::getInstance()->readSample();
}

float ToolViewServices::pointSize() const {
    return ToolSettings::getInstance()->readPointSize();
}

bool ToolViewServices::depthParameters(int camIndex, MxCameraParameters* out) const {
    // Status 0 means success; any other status becomes false.
    return Cam_Control_Single::getInstance()->getCameraParameters(camIndex, MX_SENSOR_DEPTH, out) == 0;
}

CloudSwitches ToolViewServices::switches(int camIndex) const {
    return cloudSwitchesOf(camIndex);
}

void ToolViewServices::sleepMs(int ms) const {
    QThread::msleep(static_cast<unsigned long>(ms));
}

int ToolViewServices::setColorPixelFormat(int device, int format) {
    // The view passes a plain int, which is cast to the SDK's enum; the SDK's status is returned
    // as is.
    return MxSetColorPixelFormat(device, static_cast<MxPixelFormat>(format));
}

int ToolViewServices::readNextFrame(int device) {
    return MxReadNextFrame(device);
}

int ToolViewServices::getFrame(int device, int frameType, MxFrame* frame) {
    return MxGetFrame(device, static_cast<MxFrameType>(frameType), frame);
}

int ToolViewServices::cameraParameters(int camIndex, int sensor, MxCameraParameters* out) {
    return Cam_Control_Single::getInstance()->getCameraParameters(camIndex, sensor, out);
}

int ToolViewServices::depthToWorld(const MxDepthVector3* depth, MxVector3f* world, int count,
                                   const MxCameraParameters* params) {
    return MxConvertDepthToWorld(0, depth, world, count, params);
}

QString ToolViewServices::appDir() const {
    return QCoreApplication::applicationDirPath();
}

void ToolViewServices::showNotice(const SnapshotNotice& notice) {
    // Kind None shows nothing. Each box has no parent and blocks until the user closes it.
    if (notice.kind == SnapshotNotice::Success)
        QMessageBox::information(nullptr, notice.title, notice.text, QMessageBox::Ok, QMessageBox::Ok);
    else if (notice.kind == SnapshotNotice::Warning)
        QMessageBox::warning(nullptr, notice.title, notice.text, QMessageBox::Ok, QMessageBox::Ok);
}
