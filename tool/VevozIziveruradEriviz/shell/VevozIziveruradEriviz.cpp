/*
 * The main window drives the tool's life: its constructor counts and opens the cameras, builds one
 * pane and one control panel per camera, and schedules initOK to start the pane threads once the
 * event loop runs. The start button stays disabled until every panel's read-out has reported
 * through slotInitFinish. A close from the window or from a signal sets closing_, stops capture
 * and then gathers reports in closedPanes_ and readOutsDone_; finishClosing closes each camera
 * once nothing uses it, recording it in closedCameras_, and shuts the SDK down and ends the
 * process after the last one.
 */
#include "VevozIziveruradEriviz.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextCodec>
#include <QTimer>
#include <algorithm>

#include "Cam_Control_Single.h"
#include "CameraOpener.h"
#include "ControlStripFit.h"
#include "FramelessHelper.h"
#include "MyTitleBar.h"
#include "ShellSeams.h"
#include "SingleApplication.h"
#include "ToolState.h"
#include "ui_VevozIziveruradEriviz.h"

// Three looks of the start/stop button: disabled during start-up and upgrade, ready, and running;
// each gives the normal, hover and pressed image.
const char* const VevozIziveruradEriviz::kDisabledStyle =
    "QPushButton{border-image: url(:/VevozIziveruradEriviz/Resources/start_disable.png);}"
    "QPushButton:hover{border-image: url(:/VevozIziveruradEriviz/Resources/start_disable.png);}"
    "QPushButton:pressed{border-image: url(:/VevozIziveruradEriviz/Resources/start_disable.png);}";
const char* const VevozIziveruradEriviz::kReadyStyle =
    "QPushButton{border-image: url(:/VevozIziveruradEriviz/Resources/start.png);}"
    "QPushButton:hover{border-image: url(:/VevozIziveruradEriviz/Resources/start.png);}"
    "QPushButton:pressed{border-image: url(:/VevozIziveruradEriviz/Resources/start_disable.png);}";
const char* const VevozIziveruradEriviz::kRunningStyle =
    "QPushButton{border-image: url(:/VevozIziveruradEriviz/Resources/stop.png);}"
    "QPushButton:hover{border-image: url(:/VevozIziveruradEriviz/Resources/stop.png);}"
    "QPushButton:pressed{border-image: url(:/VevozIziveruradEriviz/Resources/stop_disable.png);}";

VevozIziveruradEriviz::VevozIziveruradEriviz(const ToolParts& parts, ShellSeams& seams, QWidget* parent)
    : titlebarWindow(parent), ui_(new Ui::VevozIziveruradEriviz), parts_(parts), seams_(seams) {
    ui_->setupUi(this);
    titleBar_->raise();
    // Fitted before the frameless helper takes the title height, while the form still has its
    // designed size.
    fitFirstSize();

    frameless_ = new FramelessHelper(this);
    frameless_->activateOn(this);
    // A QRect's bottom is top plus height less one, hence the +1: a bar from y 0 to y 39 is 40
    // pixels high.
    frameless_->setTitleHeight(titleBar_->geometry().bottom() - titleBar_->geometry().top() + 1);
    frameless_->setWidgetMovable(true);
    frameless_->setWidgetResizable(true);

    // Disabled until every panel's read-out has reported in slotInitFinish.
    setButtonStyle(kDisabledStyle);
    ui_->pushButton->setEnabled(false);

    // The cast gives null, and no connection is made, when the application object is of another
    // class.
    if (auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance()))
        connect(app, &SingleApplication::endRequested, this, &VevozIziveruradEriviz::endOnSignal);
    if (!initializeCameras()) {
        // A failed start-up is a failure of the process: the SDK's threads end first. A signal
        // during the wait for a camera is not a failure. A camera still opening (one that does not
        // answer) keeps the SDK busy: it is left to the process's end.
        if (!openInProgress_) {
            const int status = MxShutdown();
            qDebug() << "VevozIziveruradEriviz::shutDown"
                     << "shutdownSDK " << status;
        }
        // closing_ is set only when a signal cut the start-up short, which ends with 0; any other
        // failed start ends with 1.
        seams_.exitProcess(closing_ ? 0 : 1);
        // Returning here leaves the layout unbuilt and initOK unscheduled.
        return;
    }
    buildLayout();
    // The single shot runs initOK from the event loop, after runTool has shown the window and
    // started exec.
    QTimer::singleShot(1, this, &VevozIziveruradEriviz::initOK);
}

VevozIziveruradEriviz::~VevozIziveruradEriviz() {
    // The helper restores the window's flags, which needs the window still whole.
    delete frameless_;
}

bool VevozIziveruradEriviz::initializeCameras() {
    if (MxInitialize() != 0) {
        seams_.information("Init Error", "Not find Camera!");
        return false;
    }
    Cam_Control_Single& camera = *Cam_Control_Single::getInstance();
    uint32_t count = 0;
    // Polls until at least one camera is counted, sleeping kCountWaitMs between tries; only an end
    // request gives up.
    for (;;) {
        // Reset on each pass so a call that leaves it untouched reads as no camera rather than an
        // old count.
        count = 0;
        camera.getDeviceCount(&count);
        if (count != 0) break;
        seams_.print(QString("Get device count: %1\n").arg(count));
        seams_.sleepMs(kCountWaitMs);
        if (seams_.endRequested()) {
            closing_ = true;
            return false;
        }
    }
    // For example three cameras counted: the log says so and only cameras 0 and 1 are used.
    if (count > static_cast<uint32_t>(kMaxCameras)) {
        qDebug() << "VevozIziveruradEriviz::initializeCameras" << count
                 << "cameras counted, the tool serves the first" << kMaxCameras;
        count = kMaxCameras;
    }
    g_cameraCount = count;
    qDebug() << "VEXA_N   " << count;

    // Panes are made only after every camera opened; on failure none exist, so finishClosing is
    // never reached.
    if (!openCameras(static_cast<int>(count))) return false;
    for (uint32_t i = 0; i < count; ++i) {
        CameraPane* pane = parts_.makePane();
        pane->setDeviceIndex(static_cast<int>(i));
        // Each pane reports through sglclose when its threads are out of the SDK; closeOK records
        // it.
        connect(pane, &CameraPane::sglclose, this, &VevozIziveruradEriviz::closeOK);
        panes_.append(pane);
    }
    return true;
}

// Opens and starts every camera, away from this thread so that a signal is still heard: the
// cameras opened by then close, and an open in progress gets kOpenGraceMs before it is left behind.
bool VevozIziveruradEriviz::openCameras(int count) {
    Cam_Control_Single& camera = *Cam_Control_Single::getInstance();
    opener_ =
        std::make_unique<CameraOpener>(count, [&camera](int cam) { return camera.initializeVEXA(cam); });
    // Waits in slices of kOpenWatchMs so an end request is checked between them.
    while (!opener_->waitFinished(kOpenWatchMs)) {
        if (!seams_.endRequested()) continue;
        qDebug() << "VevozIziveruradEriviz::openCameras a signal ends the start-up";
        closing_ = true;
        opener_->stop();
        // True when the open still runs after kOpenGraceMs; the constructor then skips MxShutdown.
        openInProgress_ = !opener_->waitFinished(kOpenGraceMs);
        if (openInProgress_)
            qDebug() << "VevozIziveruradEriviz::openCameras camera" << opener_->opened() + 1
                     << "does not answer its open: left to the end of the process";
        // The cameras already opened go into closedCameras_ here, so no later close repeats them.
        for (int i = 0; i < opener_->opened(); ++i)
            closeCameraOnce(i);
        return false;
    }
    // Read before the opener is destroyed; negative when every camera opened. The message counts
    // from one, so failed 0 shows as Camera 1.
    const int failed = opener_->failedCamera();
    opener_.reset();
    if (failed >= 0) {
        seams_.information("Init Error", QString("Can not open Camera %1 !").arg(failed + 1));
        return false;
    }
    return true;
}

// The form's size, or the screen's available area where that is smaller (a laptop's 1366 x 768), in
// which the window then stands whole.
void VevozIziveruradEriviz::fitFirstSize() {
    const QRect area = seams_.availableScreenArea();
    // Without a known screen area the form keeps its size and place.
    if (area.isEmpty()) return;
    // boundedTo takes the smaller width and height separately: a 1600 x 900 form on a 1366 x 768
    // area becomes 1366 x 768, then moves to the area's corner.
    const QSize first = size().boundedTo(area.size());
    if (first == size()) return;
    resize(first);
    move(area.topLeft());
}

void VevozIziveruradEriviz::buildLayout() {
    auto* paneLayout = new QHBoxLayout;
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    for (CameraPane* pane : panes_)
        paneLayout->addWidget(pane);
    ui_->widget_image->setLayout(paneLayout);

    // Taken from the combo box so the shared index matches the panel shown at start.
    g_currentCamIndex = ui_->comboBox_cam->currentIndex();
    ui_->centralWidget->setMouseTracking(true);
    setMouseTracking(true);
    connect(ui_->comboBox_cam, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VevozIziveruradEriviz::SetCamIndex);

    ui_->widget_2->hide();
    if (panes_.size() < 2) ui_->groupBox_9->hide();

    auto* controlLayout = new QHBoxLayout;
    controlLayout->addWidget(ui_->pushButton);
    controlLayout->addWidget(ui_->groupBox_9);
    for (int i = 0; i < panes_.size(); ++i) {
        CameraPanel* panel = parts_.makePanel(this);
        // Panel i is bound to camera i and to this window.
        panel->SetMainWidget(i, this);
        connect(panes_[i], &CameraPane::sglMeasure, panel, &CameraPanel::slotMeasure);
        controlLayout->addWidget(panel);
        panels_.append(panel);
    }
    ui_->scrollAreaWidgetContents->setLayout(controlLayout);
    new ControlStripFit(ui_->widget, ui_->scrollArea);
    // Only panel 0 starts visible; SetCamIndex switches to another.
    for (int i = 1; i < panels_.size(); ++i)
        panels_[i]->hide();
}

void VevozIziveruradEriviz::initOK() {
    // A close or signal before the event loop ran keeps the threads from ever starting, so
    // finishClosing treats every camera as free.
    if (closing_) return;
    // Set before the threads start, so from here on finishClosing waits for each pane's and
    // read-out's report.
    threadsStarted_ = true;
    for (CameraPane* pane : panes_)
        pane->startThreads();
    emit sigInit();
}

void VevozIziveruradEriviz::slotInitFinish(int camIndex) {
    readOutsDone_.insert(camIndex);
    // The shared count, not the camera index, decides: with two panes the button becomes usable at
    // the second report, whichever camera sends it.
    const int finished = ++g_initFinishedCount;
    if (finished == panes_.size()) {
        initFinished_ = true;
        setButtonStyle(kReadyStyle);
        ui_->pushButton->setEnabled(true);
    }
    // A close that came first waited for this read-out, so it is tried again now.
    if (closing_) finishClosing();
}

void VevozIziveruradEriviz::on_pushButton_clicked() {
    // The shared run state is the button's state: a press while false resumes every pane, a press
    // while true pauses them.
    if (!g_runState) {
        openCamera(1);
        g_runState = true;
    } else {
        closeCamera(1);
        g_runState = false;
    }
    const bool running = g_runState;
    emit pushButtonClicked(running);
    if (running) {
        setButtonStyle(kRunningStyle);
        ui_->pushButton->setEnabled(true);
        ui_->groupBox_9->setEnabled(true);
    } else {
        setButtonStyle(kReadyStyle);
        ui_->groupBox_9->setEnabled(false);
    }
}

// The argument is not used; every pane resumes.
void VevozIziveruradEriviz::openCamera(int) {
    for (CameraPane* pane : panes_)
        pane->resumeProcessing();
}

void VevozIziveruradEriviz::closeCamera(int) {
    for (CameraPane* pane : panes_)
        pane->pauseProcessing();
}

void VevozIziveruradEriviz::SetCamIndex(int index) {
    // An index out of range, as the -1 of an emptied combo box, changes nothing.
    if (index < 0 || index >= panels_.size()) return;
    for (int i = 0; i < panels_.size(); ++i)
        panels_[i]->setVisible(i == index);
    g_currentCamIndex = index;
}

void VevozIziveruradEriviz::slotSetreFlash(int camIndex) {
    // intVectorAt gives null for an index with no pane, and then nothing happens.
    if (CameraPane* pane = intVectorAt(camIndex)) pane->clearSelection();
}

void VevozIziveruradEriviz::slotUpgrade() {
    setButtonStyle(kDisabledStyle);
    ui_->pushButton->setEnabled(false);
}

void VevozIziveruradEriviz::slotValueChanged(int camIndex, int f_window, int f_period) {
    if (CameraPane* pane = intVectorAt(camIndex)) pane->setMeasureWindow(f_window, f_period);
}

CameraPane* VevozIziveruradEriviz::intVectorAt(int camIndex) const {
    return camIndex >= 0 && camIndex < panes_.size() ? panes_[camIndex] : nullptr;
}

void VevozIziveruradEriviz::closeEvent(QCloseEvent* event) {
    // Before every read-out has reported, the window accepts and the process ends with 0 at once,
    // without the orderly close.
    if (!initFinished_) {
        event->accept();
        seams_.exitProcess(0);
        return;
    }
    // A close already under way ignores further requests until finishClosing ends the process.
    if (closing_) {
        event->ignore();
        return;
    }
    // Without the GB18030 codec the plain texts serve; both are ASCII, which that codec decodes
    // unchanged.
    QTextCodec* codec = QTextCodec::codecForName("GB18030");
    const QString title = codec ? codec->toUnicode("Exit") : QString("Exit");
    const QString text = codec ? codec->toUnicode("Confirm the exit?") : QString("Confirm the exit?");
    if (!seams_.question(this, title, text)) {
        event->ignore();
        return;
    }
    qDebug() << "VevozIziveruradEriviz::closeEvent";
    closing_ = true;
    const int current = g_currentCamIndex;
    // isCameraIndex guards the table: an index of -1 or 2 writes nothing.
    if (isCameraIndex(current)) g_pointCloudEnabled[current] = false;
    for (CameraPane* pane : panes_)
        pane->stopCapture();
    // Ignored even after yes: the window goes only when finishClosing ends the process after every
    // camera has closed.
    event->ignore();
}

void VevozIziveruradEriviz::closeOK() {
    // sender() is the pane that emitted sglclose; the set counts a repeated report once.
    closedPanes_.insert(sender());
    finishClosing();
}

void VevozIziveruradEriviz::endOnSignal() {
    if (closing_) return;  // already on the way out
    qDebug() << "VevozIziveruradEriviz::endOnSignal";
    closing_ = true;
    // Before initOK no thread runs, so every camera can close at once.
    if (!threadsStarted_) {
        finishClosing();
        return;
    }
    for (CameraPane* pane : panes_)
        pane->stopCapture();
}

void VevozIziveruradEriviz::finishClosing() {
    // A camera closes once nothing of the tool talks to it any more: its pane has reported that its
    // threads are out of the SDK, and its panel's read-out has reported (before initOK neither
    // runs). So the cameras that answer close at once, and one that does not answer, which holds its
    // pane or its read-out, holds only itself; the SDK goes after the last camera.
    if (shutDownDone_) return;
    for (int i = 0; i < panes_.size(); ++i) {
        // For example two panes, pane 0 reported and read-out 0 done, pane 1 still in the SDK:
        // camera 0 closes now, camera 1 waits for a later report.
        const bool out = !threadsStarted_ || (closedPanes_.contains(panes_[i]) && readOutsDone_.contains(i));
        if (out) closeCameraOnce(i);
    }
    // Until every camera is closed, a call ends here; the next report calls again.
    if (closedCameras_.size() < panes_.size()) return;
    // Set before shutDown so a report arriving during it cannot shut the SDK down twice.
    shutDownDone_ = true;
    shutDown();
    seams_.exitProcess(0);
}

void VevozIziveruradEriviz::closeCameraOnce(int cam) {
    // closedCameras_ makes a repeat a no-op, so the start-up path, finishClosing and shutDown may
    // all ask for the same camera.
    if (closedCameras_.contains(cam)) return;
    // The log heading is written at the first close only.
    if (closedCameras_.isEmpty()) qDebug() << "VevozIziveruradEriviz::shutDown";
    closedCameras_.insert(cam);
    const int status = Cam_Control_Single::getInstance()->shutdownVEXA(cam);
    if (cam == 0)
        qDebug() << "VevozIziveruradEriviz::shutDown"
                 << "shutdownVEXA " << status;
}

void VevozIziveruradEriviz::shutDown() {
    closeCameraOnce(0);
    // Reached from finishClosing, every camera is already closed and these calls do nothing;
    // MxShutdown then runs once.
    if (g_cameraCount == 2) closeCameraOnce(1);
    const int sdkStatus = MxShutdown();
    qDebug() << "VevozIziveruradEriviz::shutDown"
             << "shutdownSDK " << sdkStatus;
}

void VevozIziveruradEriviz::keyPressEvent(QKeyEvent* event) {
    // Escape is ignored during a frameless move or resize; otherwise close() goes through
    // closeEvent and its confirmation.
    if (event->key() == Qt::Key_Escape && !g_windowDragging) close();
    // Accepted either way, so the key is not passed on to a parent.
    event->accept();
}

void VevozIziveruradEriviz::setButtonStyle(const char* style) {
    ui_->pushButton->setStyleSheet(style);
}
