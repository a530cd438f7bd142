/*
 * Runs the USB upgrade dialog. The constructor loads the upgrade library from the Upgrade folder.
 * Only when it loads does it create the Worker on a thread of its own and initialise the library
 * with the Log folder. The caller sets the flash type, loader path and firmware path. The Update
 * button checks them and emits sigUpgrade, which runs Worker::slotUpgrade on the worker thread.
 * The worker's status, progress and finish signals come back to the slots that update the label,
 * bar and buttons. upgrading_ makes closing ask for confirmation.
 */
#include "UpdateDesc.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QThread>
#include <memory>

#include "RkUpgradeLibrary.h"
#include "ToolState.h"
#include "UpgradePrompts.h"
#include "Worker.h"
#include "ui_UpdateDesc.h"

UpdateDesc::UpdateDesc(QWidget* parent, const QString& appFolder, UpgradePrompts* prompts)
    : QDialog(parent), ui(new Ui::UpdateDesc), prompts_(prompts ? prompts : &defaultUpgradePrompts()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_ShowModal, true);
    // Without a frame there is no title bar, so mousePressEvent and mouseMoveEvent below let the
    // user drag the dialog.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &UpdateDesc::slotBNClose_Clicked);
    connect(ui->BNCancel, &QPushButton::clicked, this, &UpdateDesc::slotBNClose_Clicked);
    connect(ui->BNUpdate, &QPushButton::clicked, this, &UpdateDesc::slotBNUpdate_Clicked);
    setupUpgrade(appFolder.isEmpty() ? QCoreApplication::applicationDirPath() : appFolder);
}

UpdateDesc::~UpdateDesc() {
    // The worker may be inside the library: it stops before the library is released.
    if (worker_) {
        // requestStop only sets a flag that pause and both firmware loops poll, so quit takes
        // effect once the running slot returns. wait then blocks until the thread has ended, and
        // only after that is the worker deleted.
        worker_->requestStop();
        workerThread_->quit();
        workerThread_->wait();
        delete worker_;
    }
    if (library_) {
        // Only a library that reported a nonzero result from RK_InitializeW is uninitialised, and
        // only when that function was resolved.
        if (library_->initialised && library_->RK_Uninitialize) library_->RK_Uninitialize();
        delete library_;
    }
    delete ui;
}

void UpdateDesc::setupUpgrade(const QString& appFolder) {
    upgradeFolder_ = appFolder + "//Upgrade";
    logFolder_ = upgradeFolder_ + "/Log/";
    // The log folder is created first so that it exists before its path is passed to
    // RK_InitializeW.
    QDir().mkpath(logFolder_);
    libraryName_ = "RKUpgrade.dll";
    bool loaded = false;
    library_ = new RkUpgradeLibrary(upgradeFolder_ + "/" + libraryName_, loaded);
    // On a failed load library_ still exists but worker_ stays null and initialised is 0, which
    // the Update button reports as "Loader did not initialize!".
    if (!loaded) {
        library_->initialised = 0;
        return;
    }
    worker_ = new Worker;
    worker_->setLibrary(library_);
    workerThread_ = new QThread(this);
    // After moveToThread the worker lives on workerThread_, so sigUpgrade runs slotUpgrade there.
    // The worker's signals run these slots on this dialog's thread.
    connect(this, &UpdateDesc::sigUpgrade, worker_, &Worker::slotUpgrade);
    connect(worker_, &Worker::sigStatus, this, &UpdateDesc::slotStatus);
    connect(worker_, &Worker::sigProgress, this, &UpdateDesc::slotProgress);
    connect(worker_, &Worker::sigWorkFinish, this, &UpdateDesc::slotWorkFinish);
    worker_->moveToThread(workerThread_);
    workerThread_->start(QThread::InheritPriority);

    RK_INIT_OPTIONS options{};
    options.words[6] = 30;
    options.words[7] = 30;
    // initialised keeps the call's result, which both the destructor and the Update button test.
    library_->initialised = library_->RK_InitializeW(
        options, 1, reinterpret_cast<const char16_t*>(logFolder_.utf16()), nullptr, nullptr);
}

// Choosing a flash type marks upgrade mode as entered. The Update button later requires the type
// to appear in both file paths.
void UpdateDesc::setFlashType(const QString& flashType) {
    flashType_ = flashType;
    ui->progressBar->show();
    upgradeModeEntered_ = true;
}

void UpdateDesc::setLoaderPath(const QString& path) {
    loaderPath_ = path;
}

void UpdateDesc::setFirmwarePath(const QString& path) {
    firmwarePath_ = path;
    ui->lineEdit_Firmware->setText(path);
}

// Each showing starts from an empty bar and an enabled Update button, whatever a previous run left
// behind.
int UpdateDesc::exec() {
    ui->progressBar->setValue(0);
    ui->BNUpdate->setEnabled(true);
    return QDialog::exec();
}

void UpdateDesc::slotBNClose_Clicked() {
    close();
}

void UpdateDesc::slotBNUpdate_Clicked() {
    auto refuse = [this](const QString& text) { prompts_->warning(this, "Warning", text); };
    // The checks run in order, and the first failure shows its warning and returns. For example,
    // flash type "emmc" with loader "loader.bin" fails the last check. An empty flash type is
    // contained in any path, so that check then passes.
    if (firmwarePath_.isEmpty()) return refuse("Firmware is empty!");
    if (loaderPath_.isEmpty()) return refuse("Loader is empty!");
    if (!library_) return refuse("RKUpgrade did not be loaded!");
    if (!library_->initialised || !worker_) return refuse("Loader did not initialize!");
    if (!firmwarePath_.contains(flashType_) || !loaderPath_.contains(flashType_))
        return refuse("Please check file!");

    upgrading_ = true;
    ui->progressBar->show();
    ui->pushButton_Firemware->setEnabled(false);
    // These buttons stay disabled until slotWorkFinish, so a second run cannot start meanwhile.
    // The close button stays enabled, and closeEvent guards it.
    ui->BNUpdate->setEnabled(false);
    ui->BNCancel->setEnabled(false);
    // The paths are handed over before the signal, and the worker reads them only when its slot
    // runs.
    worker_->setFiles(firmwarePath_, loaderPath_);
    emit sigUpgrade();
}

void UpdateDesc::on_pushButton_Firemware_clicked() {
    const QString chosen = prompts_->openFile(this, tr("Select  Firmware File"), upgradeFolder_,
                                              tr("Firmware (*.img);;All files (*.*)"));
    // A cancelled choice keeps the previous path. The line edit is refreshed either way.
    if (!chosen.isEmpty()) firmwarePath_ = chosen;
    ui->lineEdit_Firmware->setText(firmwarePath_);
}

void UpdateDesc::slotStatus(QString info) {
    ui->label->setText(info);
}

void UpdateDesc::slotProgress(int value) {
    ui->progressBar->setValue(value);
}

// The buttons come back after either outcome. Only success clears the two flags and sets
// g_upgradeState to 2; after a failure upgrading_ stays true, so closing still asks.
void UpdateDesc::slotWorkFinish(bool status) {
    ui->pushButton_Firemware->setEnabled(true);
    ui->BNUpdate->setEnabled(true);
    ui->BNCancel->setEnabled(true);
    if (status) {
        upgrading_ = false;
        upgradeModeEntered_ = false;
        ui->label->setText("Success, restart is under way, please wait a moment.");
        ui->progressBar->hide();
        g_upgradeState = 2;
    } else {
        ui->label->setText("Failed, please make sure installed the driver and try again.");
    }
}

void UpdateDesc::closeEvent(QCloseEvent* event) {
    // Closing goes through without a question when no upgrade is marked as running. Otherwise any
    // answer but Yes keeps the dialog open.
    if (!upgrading_ || prompts_->question(this, "Exit", "Upgrading, Confirm the exit?"))
        event->accept();
    else
        event->ignore();
}

void UpdateDesc::mousePressEvent(QMouseEvent* event) {
    // Keeping the cursor's offset from the window corner lets mouseMoveEvent hold that offset
    // while dragging.
    pressOffset_ = event->globalPos() - pos();
}

void UpdateDesc::mouseMoveEvent(QMouseEvent* event) {
    move(event->globalPos() - pressOffset_);
}

void UpdateDesc::paintEvent(QPaintEvent*) {}
