/*
 * Builds and drives one camera's control panel. The constructor hides and disables controls
 * according to the saved settings and user type, rewraps the group boxes into a flow layout, and
 * wires every widget to its handler last of all. The camera's initialiser then fills the panel
 * through the slot methods (ranges, data mode, post-processing switches, identity texts), and
 * slotInitFinish for this camera opens it to the panel's own reads such as SlotRefreshUSBStatus.
 * The three file-level maps convert between combo index, mode number and mode kind and are shared
 * with dataModeEntryOfCamera. Camera access goes through the Cam_Control_Single singleton, and
 * per-camera values go into the g_ arrays indexed by camIndex().
 */
#include "controlWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QSignalBlocker>
#include <QTextDocument>
#include <cstring>

#include "Cam_Control_Single.h"
#include "GroupFlowLayout.h"
#include "LiveViewControls.h"
#include "PanelSeams.h"
#include "ToolState.h"
#include "VevozIziveruradEriviz.h"
#include "ui_controlWidget.h"

// Filled by the constructor and read by dataModeEntryOfCamera, so a panel must be built before
// that lookup gives anything.
QMap<int, int> g_dataModeIndexMap;
QMap<int, int> g_dataModeKindMap;
QMap<int, int> g_dataModeComboMap;
MxMeasuringRange g_panelMeasuringRange = {};

// m_settings is built from m_seams.appDir(), so it relies on m_seams being initialised first; a
// null seams falls back to the defaults.
controlWidget::controlWidget(QWidget* parent, PanelSeams* seams)
    : CameraPanel(parent),
      ui(new Ui::controlWidget),
      m_seams(seams ? *seams : defaultPanelSeams()),
      m_settings(m_seams.appDir()) {
    ui->setupUi(this);
    // Must follow setupUi, because it replaces the layout the form just built.
    placeGroupsInRows();
    m_updateDesc = std::make_unique<UpdateDesc>(nullptr, m_seams.appDir());
    // Records each list's item count as the form built it, before anything refills a list;
    // changeEvent restores these counts.
    for (QComboBox* list : findChildren<QComboBox*>())
        m_formListSizes.insert(list, list->count());
    // The members follow the boxes, so the first change of either sends a whole pair.
    m_measureWindow = ui->spinBox_window->value();
    m_measurePeriod = ui->spinBox_period->value();

    // The other boxes stay disabled until slotPushButtonClicked enables them; groupBox_19 stays
    // hidden as well.
    ui->groupBox_19->setEnabled(false);
    ui->groupBox_19->hide();
    for (QWidget* box : {ui->groupBox_13, ui->groupBox_14, ui->groupBox_15, ui->groupBox_17, ui->groupBox_18,
                         ui->groupBox_1F})
        box->setEnabled(false);

    ui->checkBox_wdrstyle->hide();
    ui->ISAcheckBox->setTristate(false);
    ui->TALcheckBox->setTristate(false);
    // Caps the parameter box at 1000 blocks, dropping the oldest first.
    ui->paramsTextEdit->document()->setMaximumBlockCount(1000);
    ui->TALcheckBox->hide();
    ui->WritepushButton->hide();

    // The saved type picks the save switches: 3 shows both, 0 hides both, and any other value
    // leaves them as the form has them.
    switch (m_settings.readSaveType()) {
        case 0:
            ui->SaveImage->hide();
            ui->SaveVideo->hide();
            break;
        case 1:
            ui->SaveImage->show();
            ui->SaveVideo->hide();
            break;
        case 2:
            ui->SaveImage->hide();
            ui->SaveVideo->show();
            break;
        case 3:
            ui->SaveImage->show();
            ui->SaveVideo->show();
            break;
        default:
            break;
    }

    // Only 0 and 173 change visibility below; any other user type keeps the form's state apart
    // from the controls hidden here.
    const int userType = m_settings.readUserType();
    for (QWidget* w :
         {static_cast<QWidget*>(ui->label), static_cast<QWidget*>(ui->rgbResolutionComb),
          static_cast<QWidget*>(ui->Synchronize), static_cast<QWidget*>(ui->label_2),
          static_cast<QWidget*>(ui->label_9), static_cast<QWidget*>(ui->spinBox_WDRThreshold),
          static_cast<QWidget*>(ui->spinBox_WDRThreshold_2), static_cast<QWidget*>(ui->checkBox_3DMap),
          static_cast<QWidget*>(ui->checkBox_rgb), static_cast<QWidget*>(ui->Mapper_DepthToRGB),
          static_cast<QWidget*>(ui->Mapper_RGBToDepth), static_cast<QWidget*>(ui->Mapper_RGBToIR),
          static_cast<QWidget*>(ui->RGBDistortion), static_cast<QWidget*>(ui->label_10),
          static_cast<QWidget*>(ui->lineEdit_flashtype), static_cast<QWidget*>(ui->pushButton_upgrade),
          static_cast<QWidget*>(ui->ISAcheckBox)})
        w->hide();

    // Traced for combo index 4: IndexMap gives number 8, KindMap gives kind 11, and ComboMap maps
    // 12 (8 + 4) back to index 4, matching dataModeEntryOfCamera.
    g_dataModeIndexMap = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 8}, {5, 9}};
    g_dataModeKindMap = {{0, 0}, {1, 1}, {2, 2}, {7, 11}, {8, 11}, {9, 11}};
    g_dataModeComboMap = {{0, 0}, {1, 1}, {2, 2}, {11, 3}, {12, 4}, {13, 5}};

    if (userType == 0) {
        for (QWidget* w :
             {static_cast<QWidget*>(ui->LowPowerMode), static_cast<QWidget*>(ui->pushButton_Params),
              static_cast<QWidget*>(ui->groupBox_1F), static_cast<QWidget*>(ui->groupBox_14),
              static_cast<QWidget*>(ui->checkBox_AntiInterference), static_cast<QWidget*>(ui->SlaveMode)})
            w->hide();
    } else if (userType == 173) {
        ui->WritepushButton->show();
    }
    ui->radioButton->hide();

    // Range tables 1 to 3 fill slots 0 to 2.
    for (int n = 0; n < 3; ++n)
        m_rangeTables[n] = m_settings.readRangeTable(n + 1);
    m_settings.readThresholds(&m_thresholds[0], &m_thresholds[1], &m_thresholds[2], &m_thresholds[3],
                              &m_thresholds[4], &m_thresholds[5]);

    ui->checkBox_SetZero->hide();
    ui->RGBCorrection->hide();
    ui->SmoothingFilter->hide();
    ui->checkBox_confidence->hide();
    ui->checkBox_confidence->setEnabled(false);

    // Connected last, so none of the setup above reaches a handler.
    connectWidgets();
}

void controlWidget::placeGroupsInRows() {
    // The form's single row of groups is wider than the first window in the engineering view; the
    // groups wrap into a second row instead, the user's groups first so they keep their row.
    delete layout();  // the form's row; its groups stay children of the panel
    // The pointer is cleared because the delete left it dangling.
    ui->hLayout_control = nullptr;
    auto* rows = new GroupFlowLayout(this);
    for (QWidget* group : {ui->groupBox_13, ui->groupBox_17, ui->groupBox_15, ui->groupBox_18,
                           ui->groupBox_1F, ui->groupBox_14, ui->groupBox_19})
        rows->addWidget(group);
}

// The initialiser's thread is stopped by CameraPanel's destructor, which runs after this one: the
// initialiser never touches the panel, so it may finish a read-out while the panel goes.
controlWidget::~controlWidget() = default;

void controlWidget::connectWidgets() {
    using Combo = QComboBox;
    using Box = QCheckBox;
    // QOverload picks the int form of currentIndexChanged.
    const auto index = QOverload<int>::of(&Combo::currentIndexChanged);
    connect(ui->depRangeComBox, index, this, &controlWidget::SetDepthRange);
    connect(ui->dataModeComBox, index, this, &controlWidget::SetDataMode);
    connect(ui->rgbResolutionComb, index, this, &controlWidget::SetRgbResolution);
    connect(ui->spinBox_BG, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &controlWidget::BGvalueChanged);
    // Each switch's stateChanged goes to its handler, so a new switch needs only a row here.
    const std::pair<Box*, void (controlWidget::*)(int)> switches[] = {
        {ui->Synchronize, &controlWidget::SynchronizeStateChanged},
        {ui->SaveImage, &controlWidget::SaveImageStateChanged},
        {ui->SaveVideo, &controlWidget::SaveVideoStateChanged},
        {ui->PointCloud, &controlWidget::PointCloudStateChanged},
        {ui->checkBox_3DMap, &controlWidget::MapStateChanged},
        {ui->checkBox_ir, &controlWidget::IrImageStateChanged},
        {ui->checkBox_rgb, &controlWidget::RGBImageStateChanged},
        {ui->checkBox_depth, &controlWidget::DepthImageStateChanged},
        {ui->Mapper_DepthToRGB, &controlWidget::Mapper_DepthToRGBStateChanged},
        {ui->Mapper_RGBToDepth, &controlWidget::Mapper_RGBToDepthStateChanged},
        {ui->Mapper_RGBToIR, &controlWidget::Mapper_RGBToIRStateChanged},
        {ui->checkBox_confidence, &controlWidget::ConfidenceImageStateChanged},
        {ui->checkBox_wdrstyle, &controlWidget::WDRstyleStateChanged},
        {ui->IrDistortion, &controlWidget::IrDistortionStateChanged},
        {ui->RGBDistortion, &controlWidget::RGBDistortionStateChanged},
        {ui->DepthDistortion, &controlWidget::DepthDistortionStateChanged},
        {ui->ComputeRealDepth, &controlWidget::ComputeRealDepthStateChanged},
        {ui->TimeFilter, &controlWidget::TimeFilterStateChanged},
        {ui->SpatialFilter, &controlWidget::SpatialFilterStateChanged},
        {ui->checkBox_BlackBG, &controlWidget::BlackBGStateChanged},
        {ui->checkBox_All, &controlWidget::AllStateChanged},
        {ui->checkBox_IR_BG, &controlWidget::IR_BGStateChanged},
        {ui->LowPowerMode, &controlWidget::LowPowerModeStateChanged},
    };
    for (const auto& s : switches)
        connect(s.first, &Box::stateChanged, this, s.second);
    connect(ui->pushButton_update, &QPushButton::clicked, this, &controlWidget::SlotRefreshUSBStatus);
    connect(ui->checkBox_AntiInterference, &Box::stateChanged, this,
            &controlWidget::AntiInterferenceStateChanged);
    connect(ui->SlaveMode, &Box::stateChanged, this, &controlWidget::SlaveModeStateChanged);
    connect(ui->checkBox_measure, &Box::stateChanged, this, &controlWidget::MeasureStateChanged);
    connect(ui->radioButton, &QRadioButton::toggled, this, &controlWidget::radioBtnSlot);
    connect(ui->ISAcheckBox, &Box::stateChanged, this, &controlWidget::onISAStateChanged);
    connect(ui->TALcheckBox, &Box::stateChanged, this, &controlWidget::onTALStateChanged);
    connect(ui->paramsCombox, index, this, &controlWidget::ChgProperty);
}

void controlWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The form's translation renames the items it built; each list gets back exactly that many
        // first, so a list the panel refilled (the depth ranges) reads as the form has it again.
        for (auto it = m_formListSizes.cbegin(); it != m_formListSizes.cend(); ++it) {
            // Blocked so that clearing and refilling the list runs none of its handlers with empty
            // items.
            const QSignalBlocker quiet(it.key());
            it.key()->clear();
            for (int i = 0; i < it.value(); ++i)
                it.key()->addItem(QString());
        }
        // retranslateUi sets the item texts by index, which is why the counts were restored first.
        ui->retranslateUi(this);
    }
    CameraPanel::changeEvent(event);
}

void controlWidget::readDeviceState() {
    // Identity texts first, then the frame modes.
    SlotRefreshUSBStatus();
    queryFrameMode();
}

LiveViewControls* controlWidget::liveView() const {
    // Null when there is no main widget or when the widget in this camera's slot is not
    // LiveViewControls.
    return mainWidget() ? dynamic_cast<LiveViewControls*>(mainWidget()->intVectorAt(camIndex())) : nullptr;
}

void controlWidget::SlotRefreshUSBStatus() {
    // Does nothing until slotInitFinish has run for this panel's camera.
    if (!m_initFinished) return;
    Cam_Control_Single& camera = *Cam_Control_Single::getInstance();
    const int cam = camIndex();
    using Read = int (Cam_Control_Single::*)(int, char*, int);
    const std::pair<Read, QLineEdit*> fields[] = {
        {&Cam_Control_Single::getSN, ui->lineEdit_sn},
        {&Cam_Control_Single::getFWVer, ui->lineEdit_fw},
        {&Cam_Control_Single::getFlashType, ui->lineEdit_flashtype}};
    for (const auto& f : fields) {
        char buffer[paramtext::kTextBufferSize] = {};
        // The size passed is one less than the zero-filled buffer, so a zero byte always remains;
        // a read that fails keeps the field's old text.
        if ((camera.*f.first)(cam, buffer, paramtext::kTextBufferSize - 1) == 0)
            f.second->setText(paramtext::bufferText(buffer, paramtext::kTextBufferSize));
    }
}

void controlWidget::queryFrameMode() {
    Cam_Control_Single& camera = *Cam_Control_Single::getInstance();
    camera.getDepthFrameMode(camIndex(), &m_depthFrameMode);
    camera.getIrFrameMode(camIndex(), &m_irFrameMode);
    camera.getRgbFrameMode(camIndex(), &m_rgbFrameMode);
}

void controlWidget::applyModeEnables(int dataMode) {
    // Per box: enabled, then the check state to set (-1 leaves it).
    struct Row {
        QCheckBox* box;
        bool on;
        int check;
    };
    QVector<Row> rows;
    // Modes 0 and 11 share one set, and any mode not listed changes nothing.
    switch (dataMode) {
        case 0:
        case 11:
            rows = {{ui->checkBox_confidence, false, -1}, {ui->checkBox_ir, false, 0},
                    {ui->checkBox_rgb, false, 0},         {ui->checkBox_depth, true, 1},
                    {ui->Mapper_DepthToRGB, true, -1},    {ui->Mapper_RGBToDepth, true, -1},
                    {ui->Mapper_RGBToIR, false, 0},       {ui->PointCloud, true, -1}};
            break;
        case 1:
            rows = {{ui->checkBox_confidence, false, -1},
                    {ui->checkBox_ir, true, 1},
                    {ui->checkBox_rgb, false, 0},
                    {ui->checkBox_depth, false, 0},
                    {ui->Mapper_DepthToRGB, false, 0},
                    {ui->Mapper_RGBToDepth, false, 0},
                    {ui->Mapper_RGBToIR, false, 0},
                    {ui->checkBox_3DMap, false, 0},
                    {ui->PointCloud, false, 0}};
            break;
        case 2:
            rows = {{ui->checkBox_confidence, true, -1}, {ui->checkBox_ir, true, 1},
                    {ui->checkBox_rgb, false, 0},        {ui->checkBox_depth, true, 1},
                    {ui->Mapper_DepthToRGB, false, 0},   {ui->Mapper_RGBToDepth, false, 0},
                    {ui->Mapper_RGBToIR, false, 0},      {ui->checkBox_3DMap, false, 0},
                    {ui->PointCloud, true, -1}};
            break;
        case 10:
            rows = {{ui->checkBox_confidence, false, -1}, {ui->checkBox_ir, true, 1},
                    {ui->checkBox_rgb, false, 0},         {ui->checkBox_depth, true, 1},
                    {ui->Mapper_DepthToRGB, true, -1},    {ui->Mapper_RGBToDepth, true, -1},
                    {ui->Mapper_RGBToIR, true, -1},       {ui->PointCloud, true, -1}};
            break;
        default:
            return;
    }
    for (const Row& r : rows) {
        r.box->setEnabled(r.on);
        // A check of -1 leaves the user's choice; 0 or 1 sets the box without blocking, so its
        // stateChanged handler runs when the state changes.
        if (r.check >= 0) r.box->setChecked(r.check == 1);
    }
}

void controlWidget::slotPushButtonClicked(bool bclose) {
    for (QWidget* box : {ui->groupBox_13, ui->groupBox_14, ui->groupBox_15, ui->groupBox_17, ui->groupBox_18,
                         ui->groupBox_1F, ui->groupBox_19})
        box->setEnabled(bclose);
    // Disabling the groups also clears the point-cloud box for a camera that has it on, which runs
    // that box's handler.
    if (!bclose && isCameraIndex(camIndex()) && g_pointCloudEnabled[camIndex()])
        ui->PointCloud->setChecked(false);
}

void controlWidget::slotMeasure(QString meanValue, QString stddValue, QString varValue) {
    ui->lineEdit_mean->setText(meanValue);
    ui->lineEdit_stdd->setText(stddValue);
    ui->lineEdit_variance->setText(varValue);
}

void controlWidget::radioBtnSlot() {}

// --- The fill from the initialiser ---

void controlWidget::slotClear() {
    ui->depRangeComBox->clear();
}

void controlWidget::slotMeasuringRange(QStringList itemList) {
    // Expects slotClear to have emptied the list first.
    ui->depRangeComBox->insertItems(0, itemList);
    if (!itemList.isEmpty()) ui->depRangeComBox->setCurrentIndex(0);
}

void controlWidget::slotDepthRange(int t_range) {
    // The first item containing "RangeN" in list order is chosen; when no item matches, both the
    // list and the tool's range stay as they were.
    const QString key = QString("Range%1").arg(t_range);
    for (int i = 0; i < ui->depRangeComBox->count(); ++i) {
        if (ui->depRangeComBox->itemText(i).contains(key)) {
            ui->depRangeComBox->setCurrentIndex(i);
            // The range handler stays silent during the fill, yet the frame threads and the 3D
            // view read the tool's record of the range: it follows the camera's range as after a
            // choice, which the camera runs already.
            applyDepthRange(false);
            return;
        }
    }
}

void controlWidget::slotRangValue(int max_color_c, int maxDepth, int, int min) {
    // The spin boxes follow even for an invalid camera index; the global arrays only for a valid
    // one.
    ui->spinBox_Slope_max->setValue(max_color_c);
    ui->spinBox_Slope_min->setValue(min);
    const int cam = camIndex();
    if (!isCameraIndex(cam)) return;
    g_maxColorValue[cam] = max_color_c;
    g_maxDepth[cam] = maxDepth;
    // The maximum colour value and the upper slope both take max_color_c; the third argument is
    // not used.
    g_slopeMax[cam] = max_color_c;
    g_slopeMin[cam] = min;
}

void controlWidget::slotDataMode(int dataMode) {
    if (isCameraIndex(camIndex())) g_dataMode[camIndex()] = dataMode;
    // QMap's operator[] gives 0 for an unknown mode and adds it to the shared map; the index
    // change is not blocked, so SetDataMode runs if it moves.
    ui->dataModeComBox->setCurrentIndex(g_dataModeComboMap[dataMode]);
    applyModeEnables(dataMode);
    MxMeasuringRange ranges[3] = {};
    for (int m = 0; m < 3; ++m) {
        // Each record is tagged with its range group, 0 to 2, before the read fills it.
        ranges[m].rangeGroup = static_cast<uint8_t>(m);
        Cam_Control_Single::getInstance()->getMaxDepth(camIndex(), &ranges[m]);
    }
    slotWDRMode(ranges[0], ranges[1], ranges[2]);
}

void controlWidget::slotResolution(int resolution) {
    ui->rgbResolutionComb->setCurrentIndex(resolution);
}

void controlWidget::slotAfterProcess(bool irDistortion, bool rgbCorrection, bool rgbDistortion,
                                     bool depthDistortion, bool computeRealDepth, bool smoothingFilter,
                                     bool timeFilter, bool spatialFilter, bool mapDepthToRGB,
                                     bool mapRGBToDepth, bool MapRGBToIR) {
    const std::pair<QCheckBox*, bool> boxes[] = {{ui->IrDistortion, irDistortion},
                                                 {ui->RGBCorrection, rgbCorrection},
                                                 {ui->RGBDistortion, rgbDistortion},
                                                 {ui->DepthDistortion, depthDistortion},
                                                 {ui->ComputeRealDepth, computeRealDepth},
                                                 {ui->SmoothingFilter, smoothingFilter},
                                                 {ui->TimeFilter, timeFilter},
                                                 {ui->SpatialFilter, spatialFilter},
                                                 {ui->Mapper_DepthToRGB, mapDepthToRGB},
                                                 {ui->Mapper_RGBToDepth, mapRGBToDepth},
                                                 {ui->Mapper_RGBToIR, MapRGBToIR}};
    for (const auto& b : boxes)
        b.first->setChecked(b.second);
}

void controlWidget::slotSnFwFlash(QString sn, QString fwVer, QString flashtype) {
    ui->lineEdit_sn->setText(sn);
    ui->lineEdit_fw->setText(fwVer);
    ui->lineEdit_flashtype->setText(flashtype);
}

void controlWidget::slotIrBG(bool enabled) {
    ui->checkBox_IR_BG->setChecked(enabled);
}

void controlWidget::slotSync(bool sync) {
    ui->Synchronize->setChecked(sync);
}

void controlWidget::slotBGValue(int bgValue) {
    // The camera's value is ten times the box's: 125 shows as 12.
    ui->spinBox_BG->setValue(bgValue / 10);
}

void controlWidget::slotInitFinish(int camaIndex) {
    // Only the finish of this panel's camera opens it.
    if (camaIndex != camIndex()) return;
    m_initFinished = true;
    showCameraDataMode();
}

bool dataModeEntryOfCamera(int cameraMode, int listCount, DataModeEntry* out) {
    // Camera mode 12 gives index 4, number 8, kind 11 and entry 12; mode 1 gives index 1, number
    // 1, kind 1 and entry 1. A mode missing from the map, or an index beyond listCount, returns
    // false and leaves out untouched.
    const int index = g_dataModeComboMap.value(cameraMode, -1);
    if (index < 0 || index >= listCount) return false;
    // value() gives 0 for a missing index without adding it, unlike operator[].
    const int number = g_dataModeIndexMap.value(index);
    out->index = index;
    out->kind = g_dataModeKindMap.value(number);
    out->entry = out->kind == 11 ? number + 4 : index;
    return true;
}

void controlWidget::showCameraDataMode() {
    uint8_t mode = 0;
    // When the camera's mode cannot be read, the panel keeps what the fill set.
    if (Cam_Control_Single::getInstance()->getDataMode(camIndex(), &mode) != 0) return;
    DataModeEntry e;
    if (!dataModeEntryOfCamera(mode, ui->dataModeComBox->count(), &e)) return;
    // The list already shows the camera's mode: the panel keeps what the fill set.
    if (e.index == ui->dataModeComBox->currentIndex() && e.entry == m_dataMode) return;
    {
        // The camera runs this mode already: it is not sent again, the rest of the choice follows.
        const QSignalBlocker quiet(ui->dataModeComBox);
        ui->dataModeComBox->setCurrentIndex(e.index);
    }
    m_dataMode = e.entry;
    // Both the current and the saved kind follow the camera, and both stay untouched for an
    // invalid index.
    if (isCameraIndex(camIndex())) {
        g_dataMode[camIndex()] = e.kind;
        g_dataModeSaved[camIndex()] = e.kind;
    }
    applyDataModeEntry(e.kind, false);
}
