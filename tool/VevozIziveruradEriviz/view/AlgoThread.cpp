/*
 * Runs frame processing for one camera pane on its own QThread, fed by a reader thread it owns and
 * starts. Each cycle takes the frames the current switches want into working_. Under stateMutex_
 * it copies them into the save, record and cloud sets, processes them into display_ and marks the
 * display ready. The getters copy from those sets under the same mutex. A save request copies
 * frames during the cycle, and SaveOutTimer writes them later. Run state 2 pauses; otherwise
 * cycleEnd chooses the sleep and the signals after each cycle.
 */
#include "AlgoThread.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include "Snapshot.h"
#include "SwitchTables.h"
#include "ToolState.h"
#include "ViewGlobals.h"

namespace {

// An empty source leaves the target's last frame in place, so a cycle without that image keeps the
// previous one.
void copyIfNotEmpty(const cv::Mat& from, cv::Mat& to) {
    if (!from.empty()) from.copyTo(to);
}

void copyWanted(bool want, const cv::Mat& from, cv::Mat* to) {
    // The copy happens only when the image is wanted and a target is given. An empty source leaves
    // the target empty.
    if (want && to) from.copyTo(*to);
}

// Copies that share nothing with the processing thread's buffers.
FrameSet deepCopy(const FrameSet& s) {
    return {s.depth.clone(),     s.ir.clone(),          s.rgb.clone(),
            s.mappedRgb.clone(), s.mappedDepth.clone(), s.mappedIr.clone()};
}

}  // namespace

AlgoThread::AlgoThread(ViewServices& services)
    : services_(services), reader_(std::make_unique<MyThread>(services)) {
    // The reader's close signal is the normal way to shut down. closeOK waits for the reader and
    // passes the signal on.
    connect(reader_.get(), &MyThread::sglclose, this, &AlgoThread::closeOK);
}

AlgoThread::~AlgoThread() {
    // Normally closed through the reader's close signal; an owner that skips it still never leaves a
    // running thread behind.
    reader_->setStop(true);
    reader_->wait();
    // run checks for interruption only between cycles, so this wait can last one cycle and its
    // sleep.
    requestInterruption();
    wait();
}

void AlgoThread::setCamIndex(int index) {
    // The processing thread reads camIndex_ at the start of each cycle, and SaveOutTimer reads it
    // too.
    camIndex_ = index;
    reader_->setDeviceIndex(index);
}

void AlgoThread::startThreads() {
    // The reader starts first. run still polls until it reports started, up to 99 times.
    reader_->start(QThread::InheritPriority);
    start(QThread::InheritPriority);
}

void AlgoThread::setRunState(int state) {
    QMutexLocker lock(&stateMutex_);
    runState_ = state;
}

int AlgoThread::runState() const {
    QMutexLocker lock(&stateMutex_);
    return runState_;
}

void AlgoThread::requestSave(const QString& folder, const QString& time) {
    QMutexLocker lock(&stateMutex_);
    saveRequested_ = true;
    saveFolder_ = folder;
    saveTime_ = time;
}

void AlgoThread::enableCaptureOption() {
    // Only the reader is stopped here; this thread is left running.
    reader_->setStop(true);
}

bool AlgoThread::getDepthIrRgbFrames(cv::Mat* depth, cv::Mat* ir, cv::Mat* mappedRgb) {
    QMutexLocker lock(&stateMutex_);
    // Serves the point-cloud copies, which processCycle fills only while the point cloud is
    // switched on. Before the first processed set it returns false and leaves the targets
    // untouched.
    if (!displayReady_) return false;
    copyWanted(true, cloud_.depth, depth);
    copyWanted(true, cloud_.ir, ir);
    copyWanted(true, cloud_.mappedRgb, mappedRgb);
    return true;
}

bool AlgoThread::getSelectedFrames(bool wantDepth, cv::Mat* depth, bool wantIr, cv::Mat* ir, bool wantRgb,
                                   cv::Mat* rgb, bool wantMappedRgb, cv::Mat* mappedRgb, bool wantMappedDepth,
                                   cv::Mat* mappedDepth, bool wantMappedIr, cv::Mat* mappedIr) {
    QMutexLocker lock(&stateMutex_);
    if (!displayReady_) return false;
    copyWanted(wantDepth, display_.depth, depth);
    copyWanted(wantIr, display_.ir, ir);
    copyWanted(wantRgb, display_.rgb, rgb);
    copyWanted(wantMappedRgb, display_.mappedRgb, mappedRgb);
    copyWanted(wantMappedDepth, display_.mappedDepth, mappedDepth);
    copyWanted(wantMappedIr, display_.mappedIr, mappedIr);
    return true;
}

bool AlgoThread::getRegionFrame(cv::Mat* out, cv::Rect region) {
    QMutexLocker lock(&stateMutex_);
    if (!displayReady_ || record_.depth.empty() || !out) return false;
    // The region must lie wholly inside the depth image. For example, (600,400,100,100) on a
    // 640x480 image intersects to (600,400,40,80), differs from itself, and is refused.
    if ((region & cv::Rect(0, 0, record_.depth.cols, record_.depth.rows)) != region || region.empty())
        return false;
    record_.depth(region).copyTo(*out);
    return true;
}

bool AlgoThread::getSaveFrames(bool wantDepth, bool wantIr, bool wantRgb, cv::Mat* depth, cv::Mat* ir,
                               cv::Mat* rgb) {
    // Unlike the other getters, this one does not wait for displayReady_ and always returns true.
    // Empty record images make the targets empty.
    QMutexLocker lock(&stateMutex_);
    copyWanted(wantDepth, record_.depth, depth);
    copyWanted(wantIr, record_.ir, ir);
    copyWanted(wantRgb, record_.rgb, rgb);
    return true;
}

void AlgoThread::closeOK() {
    // The reader has ended before the close is passed on, so receivers never see a running reader.
    reader_->wait();
    emit sglclose();
}

// Runs through the zero-delay single shot in the thread this object belongs to, not in run's
// thread. The frames and names are deep-copied under the lock, so the slow write needs no lock
// while processCycle may refill save_.
void AlgoThread::SaveOutTimer() {
    FrameSet set;
    QString folder, time;
    {
        QMutexLocker lock(&stateMutex_);
        set = deepCopy(save_);
        folder = saveFolder_;
        time = saveTime_;
    }
    // The index is read once, so the switches and both lambdas use the same camera even if
    // setCamIndex changes it meanwhile.
    const int cam = camIndex_;
    const SnapshotOutcome outcome = writeSnapshot(
        set, snapshotSwitchesOf(cam), cam, folder, time,
        [&](int sensor, MxCameraParameters* out) { return services_.cameraParameters(cam, sensor, out); },
        [&](const MxDepthVector3* d, MxVector3f* w, int n, const MxCameraParameters* p) {
            return services_.depthToWorld(d, w, n, p);
        });
    const SnapshotNotice notice = snapshotNotice(outcome, services_.appDir(), time);
    if (notice.kind == SnapshotNotice::Warning) qWarning() << notice.text;
    services_.showNotice(notice);
}

void AlgoThread::run() {
    qDebug() << "AlgoThread::run" << reinterpret_cast<quintptr>(QThread::currentThreadId());
    // Waits up to 99 × 100 ms, about ten seconds, for the reader to start, and then cycles
    // regardless.
    for (int i = 0; i < 99 && !reader_->isStarted() && !isInterruptionRequested(); ++i)
        services_.sleepMs(100);

    while (!isInterruptionRequested()) {
        const int state = runState();
        // State 2 pauses processing: no frames are taken while it holds.
        if (state == 2) {
            services_.sleepMs(100);
            continue;
        }
        processCycle(state);
    }
}

void AlgoThread::processCycle(int state) {
    const int cam = camIndex_;
    ProcessingSwitches sw = processingSwitchesOf(cam);
    // The point cloud needs depth and IR, so either switch asks the reader for them.
    const bool wantDepth = sw.depthImage || sw.pointCloud;
    const bool wantIr = sw.irImage || sw.pointCloud;
    unsigned newSlots = 0;
    if (!reader_->takeFrames(wantDepth, &working_.depth, wantIr, &working_.ir, sw.rgbImage, &working_.rgb,
                             sw.mapperDepthToRgb || sw.pointCloudRgb, &working_.mappedRgb,
                             sw.mapperRgbToDepth, &working_.mappedDepth, sw.mapperRgbToIr, &working_.mappedIr,
                             &newSlots)) {
        // With no frames, a short sleep avoids a busy loop, and no signals are emitted this cycle.
        services_.sleepMs(5);
        return;
    }
    // The recorders write only what the camera sent since the last set.
    const bool newDepth = wantDepth && (newSlots & slotBit(FrameSlot::Depth));
    const bool newIr = wantIr && (newSlots & slotBit(FrameSlot::Ir));
    const bool newRgb = sw.rgbImage && (newSlots & slotBit(FrameSlot::Rgb));
    // The measurement reads the raw depth of every set while it is switched on.
    const bool regionRequested = isCameraIndex(cam) && g_measureEnabled[cam];
    const bool recording = g_imageRecording || g_videoRecording;
    {
        QMutexLocker lock(&stateMutex_);
        if (saveRequested_) {
            saveRequested_ = false;
            // The depth goes along whenever the point cloud may be saved from it.
            if (sw.depthImage || sw.pointCloud) working_.depth.copyTo(save_.depth);
            if (sw.irImage) working_.ir.copyTo(save_.ir);
            if (sw.rgbImage) working_.rgb.copyTo(save_.rgb);
            if (sw.mapperDepthToRgb) working_.mappedRgb.copyTo(save_.mappedRgb);
            if (sw.mapperRgbToDepth) working_.mappedDepth.copyTo(save_.mappedDepth);
            if (sw.mapperRgbToIr) working_.mappedIr.copyTo(save_.mappedIr);
            // The write itself is queued to SaveOutTimer, so the disk work stays outside the lock
            // and outside this cycle.
            QTimer::singleShot(0, this, &AlgoThread::SaveOutTimer);
        }
        // Measurement and recording both fill record_.depth, which getRegionFrame reads.
        if (regionRequested) copyIfNotEmpty(working_.depth, record_.depth);
        if (recording) {
            copyIfNotEmpty(working_.depth, record_.depth);
            copyIfNotEmpty(working_.ir, record_.ir);
            copyIfNotEmpty(working_.rgb, record_.rgb);
        }
        if (sw.pointCloud) {
            copyIfNotEmpty(working_.depth, cloud_.depth);
            copyIfNotEmpty(working_.ir, cloud_.ir);
            copyIfNotEmpty(working_.mappedRgb, cloud_.mappedRgb);
        }
        // The marker is drawn only while measuring is switched on for this camera.
        sw.measureMarker = regionRequested && measureMarker_;
        sw.measurePointX = g_measurePointX;
        sw.measurePointY = g_measurePointY;
        ProbePoint depthProbe{g_depthMarkX, g_depthMarkY};
        ProbePoint irProbe{g_irMarkX, g_irMarkY};
        // The processor may move the probe points. The globals are written back only for a probe
        // that changed, so an unchanged probe never rewrites them.
        const ProbePoint depthBefore = depthProbe, irBefore = irProbe;
        processor_.process(working_, sw, depthProbe, irProbe, display_);
        // The set goes to the pane's recorders as processed: raw images for still images, the shown
        // renderings for video.
        if (recording && (newDepth || newIr || newRgb)) {
            // An empty image is passed for each stream with nothing new since the last set.
            const cv::Mat none;
            recorderFeed_.feed(newIr ? record_.ir : none, newDepth ? record_.depth : none,
                               newRgb ? record_.rgb : none, newIr ? display_.ir : none,
                               newDepth ? display_.depth : none, g_imageRecording, g_videoRecording);
        }
        if (depthProbe.x != depthBefore.x || depthProbe.y != depthBefore.y) {
            g_depthMarkX = depthProbe.x;
            g_depthMarkY = depthProbe.y;
        }
        if (irProbe.x != irBefore.x || irProbe.y != irBefore.y) {
            g_irMarkX = irProbe.x;
            g_irMarkY = irProbe.y;
        }
        // Set after the first processed set; until then the display getters return false.
        displayReady_ = true;
    }
    // cycleEnd picks, from the run state, how long to sleep and which signals to emit in order.
    // They are emitted after the lock is released, so a directly connected receiver can call the
    // getters without blocking.
    const CycleEnd end = cycleEnd(state);
    if (end.sleepMs) services_.sleepMs(end.sleepMs);
    for (int i = 0; i < end.count; ++i) {
        switch (end.emits[static_cast<size_t>(i)]) {
            case CycleSignal::PointCloudUpdate:
                emit PointCloudUpdateSignal();
                break;
            case CycleSignal::Refresh:
                emit sigRefresh();
                break;
            case CycleSignal::RefreshImage:
                emit RefreshImage();
                break;
        }
    }
}
