// The panel's stream and processing switches: each turns a check state into a per-camera flag, a
// camera call, or both; the image and mapped-image pairs exclude each other through their boxes.
#include <QThread>

#include "Cam_Control_Single.h"
#include "LiveViewControls.h"
#include "PanelSeams.h"
#include "QCycleSaveImage.h"
#include "QCycleSaveVideo.h"
#include "ToolState.h"
#include "controlWidget.h"
#include "ui_controlWidget.h"

namespace {

// Only Qt::Checked counts as on, so a tristate box left in Qt::PartiallyChecked is treated as off
// by every switch below.
bool checked(int state) {
    return state == Qt::Checked;
}

// Every switch goes through the single function-local static instance that getInstance returns, so
// all panels drive the same wrapper object.
Cam_Control_Single& camera() {
    return *Cam_Control_Single::getInstance();
}

// Per-camera flags of a panel whose index names no table entry stay untouched.
template <typename T>
void store(CameraTable<T>& table, int cam, T value) {
    if (isCameraIndex(cam)) table[cam] = value;
}

template <typename T>
T load(const CameraTable<T>& table, int cam) {
    // An index outside the table yields a value-initialised T (false for a bool flag, 0 for an
    // int), so the exclusion checks below treat an unknown camera as having every flag off. Table
    // entries are read with load().
    return isCameraIndex(cam) ? table[cam].load() : T{};
}

}  // namespace

// Only the boxes change here. setChecked emits stateChanged only for a box whose state actually
// changes, so a box already in the target state triggers nothing. Anything acting on the camera
// happens in whatever is connected to each box's signal.
void controlWidget::AllStateChanged(int state) {
    const bool on = checked(state);
    for (QCheckBox* box :
         {ui->IrDistortion, ui->RGBCorrection, ui->RGBDistortion, ui->DepthDistortion, ui->ComputeRealDepth,
          ui->SmoothingFilter, ui->TimeFilter, ui->SpatialFilter, ui->checkBox_BlackBG, ui->checkBox_SetZero})
        box->setChecked(on);
}

// This switch has no m_initFinished guard, so it reaches the camera even while the panel is still
// being set up. The same holds for the slave-mode, ISA and TAL switches and for the background
// value.
void controlWidget::AntiInterferenceStateChanged(int state) {
    camera().setAntiInterferenceEnabled(camIndex(), checked(state));
}

void controlWidget::BGvalueChanged(int value) {
    camera().setThreshold(camIndex(), value);
}

void controlWidget::BlackBGStateChanged(int state) {
    // The guard stops state changes made before initialisation finishes from overwriting the
    // stored per-camera flag.
    if (!m_initFinished) return;
    store(g_blackBackground, camIndex(), checked(state));
}

void controlWidget::ChgProperty(int) {}

void controlWidget::ComputeRealDepthStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setComputeRealDepthFilterEnabled(camIndex(), checked(state));
}

// This switch is not guarded. Turning it on pushes the bit count and selection read from
// m_settings. Turning it off writes a bit count of 0 and leaves the selection as it was.
void controlWidget::ConfidenceImageStateChanged(int state) {
    const int cam = camIndex();
    store(g_confidenceImageEnabled, cam, checked(state));
    if (checked(state)) {
        camera().setConfidenceBit(cam, m_settings.readConfBit());
        camera().setConfidenceWhich(cam, m_settings.readConfType());
        // The flag and camera calls are already made when this warning shows, so dismissing it
        // does not undo the switch.
        if (m_dataMode != 2)
            m_seams.warning("Waring", "Please make sure, have depth and ir at the same time !");
    } else {
        camera().setConfidenceBit(cam, 0);
    }
    // The refresh signal goes out only after the flag and the camera calls, so anything listening
    // sees the new state.
    emit setreFlash(cam);
}

void controlWidget::DepthDistortionStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setDepthDistortionCorrectionEnabled(camIndex(), checked(state));
}

void controlWidget::DepthImageStateChanged(int state) {
    const int cam = camIndex();
    store(g_depthImageEnabled, cam, checked(state));
    // Checking the depth image unchecks the RGB-to-depth mapper box only when that mapping is on.
    // Unchecking the box never touches the other one, so the pair cannot bounce back and forth.
    if (checked(state) && load(g_mapperRgbToDepthEnabled, cam)) ui->Mapper_RGBToDepth->setChecked(false);
    emit setreFlash(cam);
}

void controlWidget::IR_BGStateChanged(int state) {
    if (!m_initFinished) return;
    // Two bytes: the switch, then 0.
    camera().setIrS2Enable(camIndex(), checked(state) ? 1u : 0u);
}

void controlWidget::IrDistortionStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setIrDistortionCorrectionEnabled(camIndex(), checked(state));
}

void controlWidget::IrImageStateChanged(int state) {
    const int cam = camIndex();
    store(g_irImageEnabled, cam, checked(state));
    // This mirrors the depth case: the IR image and the RGB-to-IR mapping cannot both be on for
    // one camera.
    if (checked(state) && load(g_mapperRgbToIrEnabled, cam)) ui->Mapper_RGBToIR->setChecked(false);
    emit setreFlash(cam);
}

void controlWidget::LowPowerModeStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setLowPowerModeEnabled(camIndex(), checked(state));
}

void controlWidget::MapStateChanged(int state) {
    const int cam = camIndex();
    store(g_pointCloudRgbEnabled, cam, checked(state));
    // A coloured 3D view needs the point cloud, so checking it checks PointCloud too. Unchecking
    // it leaves the point cloud on.
    if (checked(state) && !load(g_pointCloudEnabled, cam)) ui->PointCloud->setChecked(true);
}

void controlWidget::Mapper_DepthToRGBStateChanged(int state) {
    if (!m_initFinished) return;
    const int cam = camIndex();
    store(g_mapperDepthToRgbEnabled, cam, checked(state));
    // While the 3D view is coloured the mapping stays as the 3D switch set it.
    if (!load(g_pointCloudRgbEnabled, cam)) camera().setMapperEnabledDepthToRGB(cam, checked(state));
    // The depth-to-RGB mapping and the plain RGB image exclude each other. For example, with the
    // coloured view on, this box only changes the flag and the RGB box, not the camera.
    if (checked(state) && load(g_rgbImageEnabled, cam)) ui->checkBox_rgb->setChecked(false);
    emit setreFlash(cam);
}

void controlWidget::Mapper_RGBToDepthStateChanged(int state) {
    if (!m_initFinished) return;
    const int cam = camIndex();
    store(g_mapperRgbToDepthEnabled, cam, checked(state));
    camera().setMapperEnabledRGBToDepth(cam, checked(state));
    if (checked(state) && load(g_depthImageEnabled, cam)) ui->checkBox_depth->setChecked(false);
    emit setreFlash(cam);
}

void controlWidget::Mapper_RGBToIRStateChanged(int state) {
    if (!m_initFinished) return;
    const int cam = camIndex();
    store(g_mapperRgbToIrEnabled, cam, checked(state));
    camera().setMapperEnabledRGBToIR(cam, checked(state));
    if (checked(state) && load(g_irImageEnabled, cam)) ui->checkBox_ir->setChecked(false);
    emit setreFlash(cam);
}

void controlWidget::MeasureStateChanged(int state) {
    if (!m_initFinished) return;
    store(g_measureEnabled, camIndex(), checked(state));
}

// The flag is stored and then read back, so an index with no table entry gives on == false. In
// that case the camera's depth-to-RGB mapping is switched off whatever the box shows.
void controlWidget::PointCloudStateChanged(int state) {
    if (!m_initFinished) return;
    const int cam = camIndex();
    store(g_pointCloudEnabled, cam, checked(state));
    const bool on = load(g_pointCloudEnabled, cam);
    // Turning the point cloud off also unchecks the coloured 3D view and the depth-to-RGB mapper,
    // because both depend on it.
    if (!on) {
        if (load(g_pointCloudRgbEnabled, cam)) ui->checkBox_3DMap->setChecked(false);
        if (ui->Mapper_DepthToRGB->isChecked()) ui->Mapper_DepthToRGB->setChecked(false);
    }
    if (LiveViewControls* view = liveView()) view->setPointCloudEnabled(state);
    // The point cloud switch sets the depth-to-RGB mapping directly. This is the setting the
    // mapper switch leaves alone while the coloured view is on.
    camera().setMapperEnabledDepthToRGB(cam, on);
    emit setreFlash(cam);
}

void controlWidget::RGBCorrectionStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setRGBCorrectionEnabled(camIndex(), checked(state));
}

void controlWidget::RGBDistortionStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setRGBDistortionCorrectionEnabled(camIndex(), checked(state));
}

void controlWidget::RGBImageStateChanged(int state) {
    const int cam = camIndex();
    store(g_rgbImageEnabled, cam, checked(state));
    if (checked(state) && load(g_mapperDepthToRgbEnabled, cam)) ui->Mapper_DepthToRGB->setChecked(false);
    emit setreFlash(cam);
}

// The recorders belong to the live view; without them a save switch only sets its flag.
void controlWidget::SaveImageStateChanged(int state) {
    // A partially checked box is ignored completely, so the recording flag and the recorder stay
    // as they were.
    if (state == Qt::PartiallyChecked) return;
    LiveViewControls* view = liveView();
    QCycleSaveImage* recorder = view ? view->imageRecorder() : nullptr;
    const int cam = camIndex();
    // Unchecking always clears the global recording flag, with or without a recorder.
    if (!checked(state)) {
        g_imageRecording = false;
        if (recorder) recorder->stop();
        return;
    }
    if (recorder && isCameraIndex(cam)) {
        // The three enabled flags go in IR, depth, RGB order, and the three file extensions follow
        // the same order.
        recorder->prepareFolders(g_irImageEnabled[cam], g_depthImageEnabled[cam], g_rgbImageEnabled[cam],
                                 "png", "ppm", "png");
        recorder->beginRecording();
        // beginRecording runs on every check, but the thread is started only once. A recorder
        // thread that is still running is reused.
        if (!recorder->isRunning()) recorder->start(QThread::InheritPriority);
    }
    g_imageRecording = true;
}

void controlWidget::SaveVideoStateChanged(int state) {
    if (state == Qt::PartiallyChecked) return;
    LiveViewControls* view = liveView();
    QCycleSaveVideo* recorder = view ? view->videoRecorder() : nullptr;
    const int cam = camIndex();
    if (!checked(state)) {
        g_videoRecording = false;
        if (recorder) recorder->stop();
        return;
    }
    // With no recorder or an unknown camera, execution falls through and only the global flag is
    // set.
    if (recorder && isCameraIndex(cam)) {
        // The streams' own modes; a size or rate the camera did not report is taken from the frames.
        constexpr int kMjpg = 0x47504A4D;
        // The modes come from the panel's stored members and are not queried from the camera here.
        const MxFrameMode& ir = m_irFrameMode;
        const MxFrameMode& depth = m_depthFrameMode;
        const MxFrameMode& rgb = m_rgbFrameMode;
        recorder->prepareFolders(g_irImageEnabled[cam], g_depthImageEnabled[cam], g_rgbImageEnabled[cam],
                                 kMjpg, kMjpg, kMjpg, ir.fps, depth.fps, rgb.fps, ir.resolutionWidth,
                                 depth.resolutionWidth, rgb.resolutionWidth, ir.resolutionHeight,
                                 depth.resolutionHeight, rgb.resolutionHeight, "avi", "avi", "avi");
        recorder->beginRecording();
        if (!recorder->isRunning()) recorder->start(QThread::InheritPriority);
    }
    g_videoRecording = true;
}

void controlWidget::SetZeroStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setInvalidDepthToZero(camIndex(), checked(state));
}

void controlWidget::SlaveModeStateChanged(int state) {
    camera().setSlaveModeEnabled(camIndex(), checked(state));
}

void controlWidget::SmoothingFilterStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setSmoothingFilterEnabled(camIndex(), checked(state));
}

void controlWidget::SpatialFilterStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setSpatialFilterEnabled(camIndex(), checked(state));
}

void controlWidget::SynchronizeStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setSynchronizeEnabled(camIndex(), checked(state));
}

void controlWidget::TimeFilterStateChanged(int state) {
    if (!m_initFinished) return;
    camera().setTimeFilterEnabled(camIndex(), checked(state));
}

void controlWidget::WDRstyleStateChanged(int state) {
    if (!m_initFinished) return;
    // The same 1 or 0 is stored per camera and sent to the camera. An unknown index skips the
    // store but still makes the call.
    const int style = checked(state) ? 1 : 0;
    store(g_wdrStyle, camIndex(), style);
    camera().setWDRStyle(camIndex(), style);
}

void controlWidget::onISAStateChanged(int state) {
    // Not guarded by m_initFinished. The check state is sent as an int, 1 or 0.
    camera().setISAEnabled(camIndex(), checked(state) ? 1 : 0);
}

void controlWidget::onTALStateChanged(int state) {
    camera().setTALEnabled(camIndex(), checked(state) ? 1 : 0);
}
