// The parameter panel of one camera: every stream and processing switch, the data mode with its
// multi-range records, depth range, colour resolution, thresholds, the parameter groups read and
// written as text, the registers and the camera parameter file. The shell's CameraPanel hosts the
// initialiser whose reports fill it; until the last report arrives the handlers that change the
// camera stay silent.
#pragma once

#include <QMap>
#include <memory>

#include "CameraPanel.h"
#include "DeviceIdentity.h"
#include "ParamText.h"
#include "TftpServerLoop.h"
#include "ToolSettings.h"
#include "UpdateDesc.h"
#include "morvex_api.h"

namespace Ui {
class controlWidget;
}

class LiveViewControls;
class QComboBox;
class PanelSeams;

// Data-mode list index to data-mode number, number to kind, camera mode to list index. Filled alike
// by every panel; a lookup of a missing key inserts 0.
extern QMap<int, int> g_dataModeIndexMap;
extern QMap<int, int> g_dataModeKindMap;
extern QMap<int, int> g_dataModeComboMap;
// The data-mode list entry of a mode the camera runs: the list index, the entry number the panel
// keeps and the kind the frame threads use. False when the list (of listCount items) has none.
struct DataModeEntry {
    int index = 0;
    int entry = 0;
    int kind = 0;
};
bool dataModeEntryOfCamera(int cameraMode, int listCount, DataModeEntry* out);

// Target of the panels' measuring-range reads (GUI thread only).
extern MxMeasuringRange g_panelMeasuringRange;

class controlWidget : public CameraPanel {
    Q_OBJECT
public:
    // seams: null for the program's own (message boxes, clock, the program's folder).
    explicit controlWidget(QWidget* parent = nullptr, PanelSeams* seams = nullptr);
    ~controlWidget() override;

    bool initFinished() const { return m_initFinished; }
    int dataModeEntry() const { return m_dataMode; }
    const RangeTableRecord& rangeTable(int n) const { return m_rangeTables[n]; }
    int threshold(int n) const { return m_thresholds[n]; }
    const MxFrameMode& depthFrameMode() const { return m_depthFrameMode; }
    const MxFrameMode& irFrameMode() const { return m_irFrameMode; }
    const MxFrameMode& rgbFrameMode() const { return m_rgbFrameMode; }

    // Enables and checks the stream switches allowed in a data-mode kind (0, 1, 2, 10, 11).
    void applyModeEnables(int dataMode);
    void queryFrameMode();

public slots:
    void slotPushButtonClicked(bool bclose) override;
    void slotMeasure(QString meanValue, QString stddValue, QString varValue) override;

    void slotClear() override;
    void slotMeasuringRange(QStringList itemList) override;
    void slotDepthRange(int t_range) override;
    void slotRangValue(int max_color_c, int maxDepth, int max, int min) override;
    void slotDataMode(int dataMode) override;
    void slotWDRMode(MxMeasuringRange& t_measuringRange0, MxMeasuringRange& t_measuringRange1,
                     MxMeasuringRange& t_measuringRange2) override;
    void slotResolution(int resolution) override;
    void slotAfterProcess(bool irDistortion, bool rgbCorrection, bool rgbDistortion, bool depthDistortion,
                          bool computeRealDepth, bool smoothingFilter, bool timeFilter, bool spatialFilter,
                          bool mapDepthToRGB, bool mapRGBToDepth, bool MapRGBToIR) override;
    void slotSnFwFlash(QString sn, QString fwVer, QString flashtype) override;
    void slotIrBG(bool enabled) override;
    void slotSync(bool sync) override;
    void slotBGValue(int bgValue) override;
    void slotInitFinish(int camaIndex) override;

    void SlotRefreshUSBStatus();
    void radioBtnSlot();

    // Data mode, depth range and colour resolution.
    void SetDataMode(int index);
    void SetDepthRange(int index);
    void SetRgbResolution(int index);

    // Stream and processing switches (the new check state).
    void AllStateChanged(int state);
    void AntiInterferenceStateChanged(int state);
    void BGvalueChanged(int value);
    void BlackBGStateChanged(int state);
    void ChgProperty(int index);
    void ComputeRealDepthStateChanged(int state);
    void ConfidenceImageStateChanged(int state);
    void DepthDistortionStateChanged(int state);
    void DepthImageStateChanged(int state);
    void IR_BGStateChanged(int state);
    void IrDistortionStateChanged(int state);
    void IrImageStateChanged(int state);
    void LowPowerModeStateChanged(int state);
    void MapStateChanged(int state);
    void Mapper_DepthToRGBStateChanged(int state);
    void Mapper_RGBToDepthStateChanged(int state);
    void Mapper_RGBToIRStateChanged(int state);
    void MeasureStateChanged(int state);
    void PointCloudStateChanged(int state);
    void RGBCorrectionStateChanged(int state);
    void RGBDistortionStateChanged(int state);
    void RGBImageStateChanged(int state);
    void SaveImageStateChanged(int state);
    void SaveVideoStateChanged(int state);
    void SetZeroStateChanged(int state);
    void SlaveModeStateChanged(int state);
    void SmoothingFilterStateChanged(int state);
    void SpatialFilterStateChanged(int state);
    void SynchronizeStateChanged(int state);
    void TimeFilterStateChanged(int state);
    void WDRstyleStateChanged(int state);
    void onISAStateChanged(int state);
    void onTALStateChanged(int state);

    // Connected by name by the form.
    void on_pushButton_save_clicked();
    void on_pushButton_get_clicked();
    void on_pushButton_set_clicked();
    void on_pushButton_Params_clicked();
    void on_WritepushButton_clicked();
    void on_ReadpushButton_clicked();
    void on_spinBox_Slope_max_valueChanged(int value);
    void on_spinBox_Slope_min_valueChanged(int value);
    void on_spinBox_WDRThreshold_valueChanged(int value);
    void on_spinBox_WDRThreshold_2_valueChanged(int value);
    void on_spinBox_window_valueChanged(int value);
    void on_spinBox_period_valueChanged(int value);
    // Identity items and the USB upgrade.
    void on_pushButton_deviceInfo_Read_clicked();
    void on_pushButton_deviceInfo_Write_clicked();
    void on_pushButton_upgrade_clicked();

public:
    // One parameter group read into the text box, or written from it; the SDK status (or -1 when
    // nothing was sent). The register group reads and writes pairs of the text.
    int readGroup(paramtext::ParamGroup group);
    int writeGroup(paramtext::ParamGroup group);
    int GetRegVal();
    int SetRegVal();

    UpdateDesc* updateDesc() const { return m_updateDesc.get(); }
    // Where the TFTP server of the upgrade flag listens and what it serves (tests: a free port).
    void setTftpConfig(const TftpConfig& config) { m_tftpConfig = config; }
    // The SDK calls behind the identity items (tests: recorded ones).
    void setIdentityCalls(const IdentityCalls& calls) { m_identityCalls = calls; }

protected:
    void readDeviceState() override;
    // A language change translates the form again (its lists are refilled, not appended to).
    void changeEvent(QEvent* event) override;

private:
    void placeGroupsInRows();
    void connectWidgets();
    // Shows the data mode the camera runs, without sending it back.
    void showCameraDataMode();
    // The limits of range r into the shared record; false for a range outside 0..8.
    bool rangeLimits(int r, int* minOut);
    bool rangeAccepted(int r) const;
    // What choosing the current depth-range item applies: the tool's range index with the
    // colour-map and depth limits; sendRange: the range also goes to the camera (single-range
    // data modes only).
    void applyDepthRange(bool sendRange);
    // What choosing a data-mode entry applies once the camera runs the entry's kind: the entry's
    // multi-range record and thresholds, the depth-range list with the colour-map and depth limits,
    // the stream switches and the frame modes. modeSent: the mode has just been sent (the record
    // waits for the camera to switch); false for a mode the camera was found running, whose own
    // depth range then stays.
    void applyDataModeEntry(int kind, bool modeSent);
    // The live view of this panel's camera; null without the window or its pane.
    LiveViewControls* liveView() const;
    // Builds every level of a folder path joined by "//" that does not exist.
    void makeFolderLevels(const QString& folder) const;

    std::unique_ptr<Ui::controlWidget> ui;
    QMap<QComboBox*, int> m_formListSizes;  // item count of each list as the form builds it
    PanelSeams& m_seams;
    ToolSettings m_settings;
    int m_dataMode = 0;
    RangeTableRecord m_rangeTables[3] = {};
    int m_thresholds[6] = {1000, 2500, 1250, 2500, 1000, 2500};
    MxFrameMode m_irFrameMode = {};
    MxFrameMode m_depthFrameMode = {};
    MxFrameMode m_rgbFrameMode = {};
    bool m_initFinished = false;
    QString m_saveFolder;
    QString m_saveTime;
    int m_measureWindow = 0;
    int m_measurePeriod = 0;
    std::unique_ptr<UpdateDesc> m_updateDesc;
    TftpConfig m_tftpConfig;
    IdentityCalls m_identityCalls = IdentityCalls::sdk();
};
