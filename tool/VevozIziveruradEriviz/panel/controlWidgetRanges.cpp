// Data mode, depth range and colour resolution; the colour-map, threshold, pulse-count and
// measurement-window controls; the snapshot button; the multi-range item label.
#include <QDebug>
#include <QDir>

#include "Cam_Control_Single.h"
#include "LiveViewControls.h"
#include "PanelSeams.h"
#include "ToolState.h"
#include "controlWidget.h"
#include "ui_controlWidget.h"

namespace {

Cam_Control_Single& camera() {
    return *Cam_Control_Single::getInstance();
}

// SetDataMode stores an entry of this kind as its data-mode number plus 4, and the panel reads
// m_dataMode 11..13 as multi-range record 0..2. For example, number 8 becomes entry 12, which is
// m_rangeTables[1].
constexpr int kMultiRangeKind = 11;
// The pause after sending a data mode, before the multi-range record follows.
constexpr int kWdrPauseMs = 100;

// The last range a multi-range record fuses; -1 for a record with another count.
int lastRange(const RangeTableRecord& t) {
    // For example, a record with totalRange 3 and range3 5 gives 5.
    return t.totalRange == 2 ? t.range2 : t.totalRange == 3 ? t.range3 : -1;
}

// A range is calibrated when it names one of the nine ranges and its effective maximum exceeds 10.
bool calibrated(int r, const MxMeasuringRange* modes[3]) {
    // r/3 picks one of the three measuring-range structures and r%3 the column, so range 7 reads
    // modes[2], column 1.
    return r >= 0 && r <= 8 && modes[r / 3]->effectiveMaxDepth[r % 3] > 10;
}

}  // namespace

bool controlWidget::rangeLimits(int r, int* minOut) {
    camera().getMeasuringRange(camIndex(), r, &g_panelMeasuringRange);
    // On success, the camera's shared colour maximum and depth maximum take column r%3 and minOut
    // gets that column's effective minimum; on false, neither the globals nor minOut change. For
    // example, r=4 uses column 1.
    if (r < 0 || r > 8 || !isCameraIndex(camIndex())) return false;
    const int col = r % 3;
    g_maxColorValue[camIndex()] = g_panelMeasuringRange.effectiveMaxDepth[col];
    g_maxDepth[camIndex()] = g_panelMeasuringRange.maxDepth[col];
    *minOut = g_panelMeasuringRange.effectiveMinDepth[col];
    return true;
}

void controlWidget::SetDataMode(int index) {
    // Nothing reaches the camera before the initialiser has reported it.
    if (!m_initFinished) return;
    const int cam = camIndex();
    // The index maps to a number and the number to a kind; a missing key in either map is inserted
    // as 0.
    const int number = g_dataModeIndexMap[index];
    const int kind = g_dataModeKindMap[number];
    m_dataMode = kind == kMultiRangeKind ? number + 4 : index;
    // The globals take the new kind before it is sent, so they hold it even when setDataMode fails
    // and the entry is not applied.
    if (isCameraIndex(cam)) {
        g_dataMode[cam] = kind;
        g_dataModeSaved[cam] = kind;
    }
    const int status = camera().setDataMode(cam, kind);
    qDebug().noquote() << QString("SetDataMode index:%1  status:%2").arg(index).arg(status);
    if (status != 0) return;
    applyDataModeEntry(kind, true);
}

void controlWidget::applyDataModeEntry(int kind, bool modeSent) {
    const int cam = camIndex();
    if (m_dataMode >= 11 && m_dataMode <= 13) {
        const int n = m_dataMode - 11;
        const RangeTableRecord& t = m_rangeTables[n];
        // The camera takes the record only once it has switched to the new data mode.
        if (modeSent) m_seams.sleepMs(kWdrPauseMs);
        RangeTableRecord record = t;
        camera().setWDROutputMode(cam, &record);
        // Record 0 locks the depth-range list. Records 1 and 2 select the item containing
        // "Range<last>"; the loop does not stop, so the last matching item wins.
        if (n == 0) ui->depRangeComBox->setEnabled(false);
        const int last = lastRange(t);
        if (n > 0 && last >= 0) {
            const QString key = QString("Range%1").arg(last);
            for (int i = 0; i < ui->depRangeComBox->count(); ++i)
                if (ui->depRangeComBox->itemText(i).contains(key)) ui->depRangeComBox->setCurrentIndex(i);
        }
        // Record n uses thresholds 2n and 2n+1, so record 1 starts at 1250 and 2500.
        ui->spinBox_WDRThreshold->setValue(m_thresholds[2 * n]);
        ui->spinBox_WDRThreshold_2->setValue(m_thresholds[2 * n + 1]);
        // The first entry spans its fused ranges: the first one's minimum to the last one's maximum.
        if (n == 0 && last > 0 && isCameraIndex(cam)) {
            int min = 0;
            // A rejected first range leaves the minimum at 0. Reading the last range afterwards
            // sets g_maxColorValue, which then becomes the maximum.
            if (!rangeLimits(t.range1, &min)) min = 0;
            int unused = 0;
            rangeLimits(last, &unused);
            const int max = g_maxColorValue[cam];
            ui->spinBox_Slope_max->setValue(max);
            ui->spinBox_Slope_min->setValue(min);
            g_slopeMax[cam] = max;
            g_slopeMin[cam] = min;
        }
    } else if (modeSent) {
        // A newly sent single-range mode returns the list to its first item and sends that range
        // to the camera.
        ui->depRangeComBox->setEnabled(true);
        ui->depRangeComBox->setCurrentIndex(0);
        SetDepthRange(0);
    } else {
        // The camera keeps its own depth range, shown by the fill with its limits.
        ui->depRangeComBox->setEnabled(true);
    }
    applyModeEnables(kind);
    queryFrameMode();
}

bool controlWidget::rangeAccepted(int r) const {
    // True only while a multi-range entry is chosen and r is one of its record's fused ranges; a
    // record with another count accepts nothing.
    if (m_dataMode < 11 || m_dataMode > 13) return false;
    const RangeTableRecord& t = m_rangeTables[m_dataMode - 11];
    if (t.totalRange == 2) return r == t.range1 || r == t.range2;
    if (t.totalRange == 3) return r == t.range1 || r == t.range2 || r == t.range3;
    return false;
}

void controlWidget::SetDepthRange(int) {
    if (!m_initFinished) return;
    applyDepthRange(true);
}

void controlWidget::applyDepthRange(bool sendRange) {
    const int cam = camIndex();
    if (!isCameraIndex(cam)) return;
    // The range number is taken from the item's text, not from its position in the list.
    const int r = paramtext::rangeNumberOfItem(ui->depRangeComBox->currentText());
    g_depthRangeIndex[cam] = r;
    const int saved = g_dataModeSaved[cam];
    // Single-range modes send the range when asked. In the multi-range kind, a range outside the
    // record returns early and leaves the slope boxes as they were.
    if (saved != kMultiRangeKind) {
        if (sendRange) camera().setDepthRange(cam, r);
    } else if (!rangeAccepted(r)) {
        return;
    }
    int min = 0;
    if (!rangeLimits(r, &min)) min = 0;
    // For these kinds, the minimum is replaced by the effective minimum of column 0 of measuring
    // range 0.
    if (saved >= 11 && saved <= 13) {
        MxMeasuringRange first = {};
        camera().getMeasuringRange(cam, 0, &first);
        min = first.effectiveMinDepth[0];
    }
    // When rangeLimits failed, this keeps the camera's previous colour maximum.
    const int max = g_maxColorValue[cam];
    // Setting a new value fires the form-connected valueChanged slots, which send the range limits
    // to the camera again.
    ui->spinBox_Slope_max->setValue(max);
    ui->spinBox_Slope_min->setValue(min);
    g_slopeMax[cam] = max;
    g_slopeMin[cam] = min;
}

void controlWidget::SetRgbResolution(int index) {
    if (!m_initFinished) return;
    camera().setRgbResolution(camIndex(), index);
    // The colour frame mode is read back so that m_rgbFrameMode follows the resolution just set.
    camera().getRgbFrameMode(camIndex(), &m_rgbFrameMode);
}

void controlWidget::slotWDRMode(MxMeasuringRange& t_measuringRange0, MxMeasuringRange& t_measuringRange1,
                                MxMeasuringRange& t_measuringRange2) {
    // Only record 0 labels the last data-mode item, with its span or "No Calib" when any fused
    // range is uncalibrated; a record with another count leaves no suffix.
    const MxMeasuringRange* modes[3] = {&t_measuringRange0, &t_measuringRange1, &t_measuringRange2};
    const RangeTableRecord& t1 = m_rangeTables[0];
    QString suffix;
    QVector<int> named;
    if (t1.totalRange == 2) named = {t1.range1, t1.range2};
    if (t1.totalRange == 3) named = {t1.range1, t1.range2, t1.range3};
    if (!named.isEmpty()) {
        bool all = true;
        for (int r : named)
            all = all && calibrated(r, modes);
        if (all) {
            const int first = named.front();
            const int last = named.back();
            // For example, ranges 1 and 4 take the minimum from modes[0] column 1 and the maximum
            // from modes[1] column 1.
            suffix = QString("(%1").arg(modes[first / 3]->effectiveMinDepth[first % 3]) +
                     QString("-%1mm)").arg(modes[last / 3]->effectiveMaxDepth[last % 3]);
        } else {
            suffix = QString("(%1)").arg("No Calib");
        }
    }
    const int count = ui->dataModeComBox->count();
    if (count > 0) ui->dataModeComBox->setItemText(count - 1, "WDR_Depth1" + suffix);
}

// --- Snapshot, threshold and window controls ---

void controlWidget::makeFolderLevels(const QString& folder) const {
    if (QDir(folder).exists()) return;
    // Each "//"-joined prefix is created in turn; existing levels are skipped, and a failed mkdir
    // is logged without stopping the loop.
    const QStringList parts = folder.split("//");
    QString path = parts.value(0);
    for (int i = 1; i < parts.size(); ++i) {
        path += "//" + parts[i];
        if (!QDir(path).exists() && !QDir().mkdir(path)) qDebug() << "creat file error";
    }
}

void controlWidget::on_pushButton_save_clicked() {
    m_saveTime = m_seams.now().toString("yyyy_MM_dd_hh_mm_ss");
    QString folder = m_seams.appDir() + QString("//SaveImage//%1").arg(m_saveTime);
    // Backslashes become "//" so makeFolderLevels can split the path.
    folder.replace("\\", "//");
    m_saveFolder = folder;
    makeFolderLevels(m_saveFolder);
    if (LiveViewControls* view = liveView()) view->requestSave(m_saveFolder, m_saveTime);
}

void controlWidget::on_pushButton_get_clicked() {
    uint16_t pulseCount = 0;
    camera().getPulseCount(camIndex(), &pulseCount);
    ui->spinBox_PulseCount->setValue(pulseCount);
    uint16_t gain = 0;
    camera().getGmmGain(camIndex(), &gain);
    ui->spinBox_GmmGain->setValue(gain);
}

void controlWidget::on_pushButton_set_clicked() {
    const int pulse = ui->spinBox_PulseCount->value();
    const int gain = ui->spinBox_GmmGain->value();
    // When both boxes hold 0, nothing is sent.
    if (pulse == 0 && gain == 0) return;
    const int r = paramtext::rangeNumberOfItem(ui->depRangeComBox->currentText());
    // Ranges 0–2 map to group 0, 3–5 to group 1 and 6–8 to group 2, so range 4 gives group 1.
    const uint8_t group = r < 3 ? 0 : r < 6 ? 1 : 2;
    const paramtext::GroupRecord record =
        paramtext::writeRecord(paramtext::PulseCount, QString::number(pulse), group, r);
    if (!record.send) return;  // the boxes hold 16-bit values, so this does not happen
    camera().setPulseCountRecord(camIndex(), record.bytes.constData());
    // Only the low 16 bits of the gain are sent.
    camera().setGmmGain(camIndex(), static_cast<uint32_t>(gain) & 0xFFFFu);
}

void controlWidget::on_spinBox_Slope_max_valueChanged(int value) {
    const int cam = camIndex();
    if (isCameraIndex(cam)) g_slopeMax[cam] = value;
    const int r = paramtext::rangeNumberOfItem(ui->depRangeComBox->currentText());
    camera().setRangeValue(cam, r, ui->spinBox_Slope_min->value(), value);
    camera().getMeasuringRange(cam, r, &g_panelMeasuringRange);
    if (isCameraIndex(cam)) g_maxDepth[cam] = g_panelMeasuringRange.maxDepth[2];
}

void controlWidget::on_spinBox_Slope_min_valueChanged(int value) {
    const int cam = camIndex();
    if (isCameraIndex(cam)) g_slopeMin[cam] = value;
    const int r = paramtext::rangeNumberOfItem(ui->depRangeComBox->currentText());
    camera().setRangeValue(cam, r, value, ui->spinBox_Slope_max->value());
    camera().getMeasuringRange(cam, r, &g_panelMeasuringRange);
}

void controlWidget::on_spinBox_WDRThreshold_valueChanged(int value) {
    camera().setWDRFusionThreshold(camIndex(), value, ui->spinBox_WDRThreshold_2->value());
}

void controlWidget::on_spinBox_WDRThreshold_2_valueChanged(int value) {
    camera().setWDRFusionThreshold(camIndex(), ui->spinBox_WDRThreshold->value(), value);
}

void controlWidget::on_spinBox_window_valueChanged(int value) {
    m_measureWindow = value;
    // Window and period are always emitted together, so a listener receives both current values on
    // either change.
    emit sigValueChanged(camIndex(), m_measureWindow, m_measurePeriod);
}

void controlWidget::on_spinBox_period_valueChanged(int value) {
    m_measurePeriod = value;
    emit sigValueChanged(camIndex(), m_measureWindow, m_measurePeriod);
}
