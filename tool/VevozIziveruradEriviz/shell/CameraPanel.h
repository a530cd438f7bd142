// The parameter panel of one camera as the main window sees it, with the hosting of the panel's
// initialiser: an InitWorker in a thread of its own, whose signals arrive at the slots below. The
// parameter panel controlWidget derives from it; tests use a recording fake.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "InitWorker.h"

class QThread;
class VevozIziveruradEriviz;

class CameraPanel : public QWidget {
    Q_OBJECT
public:
    explicit CameraPanel(QWidget* parent = nullptr);
    // Stops the initialiser's thread (after a read-out in progress) before the panel goes.
    ~CameraPanel() override;

    // Stores the camera index and the window and makes the connections to and from the window; then
    // readDeviceState(). A null window is refused with a line on standard output.
    void SetMainWidget(int camIndex, VevozIziveruradEriviz* mainWidget);

    int camIndex() const { return camIndex_; }
    VevozIziveruradEriviz* mainWidget() const { return mainWidget_; }
    InitWorker* initWorker() const { return initWorker_; }

signals:
    void setreFlash(int camIndex);
    void sigUpgrade();
    void sigValueChanged(int camIndex, int window, int period);
    // Runs the initialiser's read-out for this panel's camera, in the initialiser's thread.
    void sigInit(int camIndex);

public slots:
    void slotInit();
    // The window's new run state: true enables the panel's run-time controls.
    virtual void slotPushButtonClicked(bool bclose) = 0;
    virtual void slotMeasure(QString meanValue, QString stddValue, QString varValue) = 0;

    // Results of the initialiser, in the GUI thread, in emission order.
    virtual void slotClear() = 0;
    virtual void slotMeasuringRange(QStringList itemList) = 0;
    virtual void slotDepthRange(int t_range) = 0;
    virtual void slotRangValue(int max_color_c, int maxDepth, int max, int min) = 0;
    virtual void slotDataMode(int dataMode) = 0;
    virtual void slotWDRMode(MxMeasuringRange& t_measuringRange0, MxMeasuringRange& t_measuringRange1,
                             MxMeasuringRange& t_measuringRange2) = 0;
    virtual void slotResolution(int resolution) = 0;
    virtual void slotAfterProcess(bool irDistortion, bool rgbCorrection, bool rgbDistortion,
                                  bool depthDistortion, bool computeRealDepth, bool smoothingFilter,
                                  bool timeFilter, bool spatialFilter, bool mapDepthToRGB, bool mapRGBToDepth,
                                  bool MapRGBToIR) = 0;
    virtual void slotSnFwFlash(QString sn, QString fwVer, QString flashtype) = 0;
    virtual void slotIrBG(bool enabled) = 0;
    virtual void slotSync(bool sync) = 0;
    virtual void slotBGValue(int bgValue) = 0;
    virtual void slotInitFinish(int camIndex) = 0;

protected:
    // The camera's USB status and frame modes, read once the panel knows its camera.
    virtual void readDeviceState() {}

private:
    int camIndex_ = 0;
    VevozIziveruradEriviz* mainWidget_ = nullptr;
    InitWorker* initWorker_;
    QThread* initThread_;
};

// Builds one panel with the main window as parent.
using PanelFactory = std::function<CameraPanel*(QWidget* parent)>;
