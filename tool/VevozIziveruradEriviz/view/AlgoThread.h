// Per-camera processing thread: takes the reader's sets, renders them for the pane (false colour,
// probes, IR scaling), keeps raw copies for the point cloud, the snapshot and the measurement, and tells
// the pane and the 3D view when a set is ready. Stops cooperatively: requestInterruption, then wait.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <opencv2/core.hpp>

#include "CloudEnvironment.h"
#include "FrameProcessing.h"
#include "FrameSet.h"
#include "MyThread.h"
#include "RecorderFeed.h"
#include "ViewServices.h"

class AlgoThread : public QThread, public CloudFrameSource {
    Q_OBJECT
public:
    explicit AlgoThread(ViewServices& services);
    ~AlgoThread() override;

    void setCamIndex(int index);
    int camIndex() const { return camIndex_; }
    void startThreads();
    void setRunState(int state);
    int runState() const;
    void setDisplayFlag(bool on) { measureMarker_ = on; }
    void requestSave(const QString& folder, const QString& time);
    // Stops the reader, which then emits its close signal.
    void enableCaptureOption();
    MyThread* reader() { return reader_.get(); }
    // Where each processed set goes while recording is on.
    RecorderFeed& recorderFeed() { return recorderFeed_; }

    bool getDepthIrRgbFrames(cv::Mat* depth, cv::Mat* ir, cv::Mat* mappedRgb) override;
    int cameraIndex() const override { return camIndex_; }
    bool getSelectedFrames(bool wantDepth, cv::Mat* depth, bool wantIr, cv::Mat* ir, bool wantRgb,
                           cv::Mat* rgb, bool wantMappedRgb, cv::Mat* mappedRgb, bool wantMappedDepth,
                           cv::Mat* mappedDepth, bool wantMappedIr, cv::Mat* mappedIr);
    // A deep copy of that rectangle of the raw depth; false before the first set, without a depth, or
    // when the rectangle is not wholly inside the image.
    bool getRegionFrame(cv::Mat* out, cv::Rect region);
    bool getSaveFrames(bool wantDepth, bool wantIr, bool wantRgb, cv::Mat* depth, cv::Mat* ir, cv::Mat* rgb);

public slots:
    void SaveOutTimer();
    void closeOK();

signals:
    void PointCloudUpdateSignal();
    void sigRefresh();
    void RefreshImage();
    void sglclose();

protected:
    void run() override;

private:
    void processCycle(int state);

    ViewServices& services_;
    std::unique_ptr<MyThread> reader_;
    std::atomic<int> camIndex_{0};
    std::atomic<bool> measureMarker_{false};

    mutable QMutex stateMutex_;
    // Guarded by stateMutex_:
    int runState_ = 2;
    bool displayReady_ = false;
    bool saveRequested_ = false;
    QString saveFolder_;
    QString saveTime_;
    FrameSet display_;
    FrameSet cloud_;   // raw depth, raw IR, mapped colour
    FrameSet save_;    // raw frames of the last snapshot request
    FrameSet record_;  // raw depth, IR, colour while recording or measuring

    // Only the processing thread touches these.
    FrameSet working_;
    FrameProcessor processor_;
    RecorderFeed recorderFeed_;
};
