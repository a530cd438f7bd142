/*
 * Wires one camera panel to its initialiser and, once the window is known, to the main window. The
 * constructor moves an InitWorker into a private QThread and connects each of its result signals
 * to the panel's slots. SetMainWidget adds the links to and from the window and then reads the
 * device state. The window's sigInit reaches slotInit, which forwards the stored camera index to
 * the worker's thread.
 */
#include "CameraPanel.h"

#include <QThread>
#include <cstdio>

#include "VevozIziveruradEriviz.h"

CameraPanel::CameraPanel(QWidget* parent)
    : QWidget(parent), initWorker_(new InitWorker), initThread_(new QThread(this)) {
    connect(this, &CameraPanel::sigInit, initWorker_, &InitWorker::initWork);
    connect(initWorker_, &InitWorker::sigClear, this, &CameraPanel::slotClear);
    connect(initWorker_, &InitWorker::sigMeasuringRange, this, &CameraPanel::slotMeasuringRange);
    connect(initWorker_, &InitWorker::sigDepthRange, this, &CameraPanel::slotDepthRange);
    connect(initWorker_, &InitWorker::sigRangValue, this, &CameraPanel::slotRangValue);
    connect(initWorker_, &InitWorker::sigDataMode, this, &CameraPanel::slotDataMode);
    // The records travel as copies under the registered name "MxMeasuringRange&".
    connect(initWorker_, SIGNAL(sigWDRMode(MxMeasuringRange&, MxMeasuringRange&, MxMeasuringRange&)), this,
            SLOT(slotWDRMode(MxMeasuringRange&, MxMeasuringRange&, MxMeasuringRange&)));
    connect(initWorker_, &InitWorker::sigResolution, this, &CameraPanel::slotResolution);
    connect(initWorker_, &InitWorker::sigAfterProcess, this, &CameraPanel::slotAfterProcess);
    connect(initWorker_, &InitWorker::sigSnFwFlash, this, &CameraPanel::slotSnFwFlash);
    connect(initWorker_, &InitWorker::sigIrBG, this, &CameraPanel::slotIrBG);
    connect(initWorker_, &InitWorker::sigSync, this, &CameraPanel::slotSync);
    connect(initWorker_, &InitWorker::sigBGValue, this, &CameraPanel::slotBGValue);
    connect(initWorker_, &InitWorker::sigInitFinish, this, &CameraPanel::slotInitFinish);
    // The worker is deleted in its own thread once that thread's event loop ends, which the
    // destructor brings about with quit().
    connect(initThread_, &QThread::finished, initWorker_, &QObject::deleteLater);
    initWorker_->moveToThread(initThread_);
    initThread_->start(QThread::InheritPriority);
}

CameraPanel::~CameraPanel() {
    // quit() and then wait() let a read-out in progress finish before the panel and its thread
    // object go away.
    initThread_->quit();
    initThread_->wait();
}

void CameraPanel::SetMainWidget(int camIndex, VevozIziveruradEriviz* mainWidget) {
    // Without a window nothing is stored or connected, so camIndex_ keeps its previous value.
    if (mainWidget == nullptr) {
        std::printf("Fn: %s, the pWidget is NULL\n", "controlWidget::SetMainWidget");
        std::fflush(stdout);
        return;
    }
    camIndex_ = camIndex;
    mainWidget_ = mainWidget;
    connect(this, &CameraPanel::setreFlash, mainWidget, &VevozIziveruradEriviz::slotSetreFlash);
    connect(this, &CameraPanel::sigUpgrade, mainWidget, &VevozIziveruradEriviz::slotUpgrade);
    connect(this, &CameraPanel::sigValueChanged, mainWidget, &VevozIziveruradEriviz::slotValueChanged);
    connect(mainWidget, &VevozIziveruradEriviz::pushButtonClicked, this, &CameraPanel::slotPushButtonClicked);
    connect(mainWidget, &VevozIziveruradEriviz::sigInit, this, &CameraPanel::slotInit);
    // Made per window, so the window learns that this panel's initialisation has ended alongside
    // the panel's own slotInitFinish; a second SetMainWidget call adds every connection again.
    connect(initWorker_, &InitWorker::sigInitFinish, mainWidget, &VevozIziveruradEriviz::slotInitFinish);
    readDeviceState();
}

void CameraPanel::slotInit() {
    emit sigInit(camIndex_);
}
