// Stand-ins for the live view's pane and the parameter panel while those parts are not built: an
// empty black pane that reports closing at once, and a panel that only runs its initialiser.
#pragma once

#include <QTimer>

#include "CameraPane.h"
#include "CameraPanel.h"

class PlaceholderPane : public CameraPane {
public:
    PlaceholderPane() { setStyleSheet("background:black;"); }
    void setDeviceIndex(int) override {}
    void startThreads() override {}
    void pauseProcessing() override {}
    void resumeProcessing() override {}
    void stopCapture() override {
        QTimer::singleShot(0, this, [this] { emit sglclose(); });
    }
    void clearSelection() override {}
    void setMeasureWindow(int, int) override {}
    void setPointCloudEnabled(int) override {}
    void requestSave(QString, QString) override {}
};

class PlaceholderPanel : public CameraPanel {
public:
    using CameraPanel::CameraPanel;
    void slotPushButtonClicked(bool) override {}
    void slotMeasure(QString, QString, QString) override {}
    void slotClear() override {}
    void slotMeasuringRange(QStringList) override {}
    void slotDepthRange(int) override {}
    void slotRangValue(int, int, int, int) override {}
    void slotDataMode(int) override {}
    void slotWDRMode(MxMeasuringRange&, MxMeasuringRange&, MxMeasuringRange&) override {}
    void slotResolution(int) override {}
    void slotAfterProcess(bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool) override {}
    void slotSnFwFlash(QString, QString, QString) override {}
    void slotIrBG(bool) override {}
    void slotSync(bool) override {}
    void slotBGValue(int) override {}
    void slotInitFinish(int) override {}
};
