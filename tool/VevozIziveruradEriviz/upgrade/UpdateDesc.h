// The USB upgrade dialog: shows the chosen image, checks the inputs and runs the Worker in its own
// thread over the vendor library, which it loads from the Upgrade folder when it is built.
#pragma once

#include <QDialog>
#include <QString>

class QThread;
class RkUpgradeLibrary;
class UpgradePrompts;
class Worker;

namespace Ui {
class UpdateDesc;
}

class UpdateDesc : public QDialog {
    Q_OBJECT
public:
    // appFolder: the folder that holds "Upgrade"; empty for the program's own folder.
    explicit UpdateDesc(QWidget* parent = nullptr, const QString& appFolder = QString(),
                        UpgradePrompts* prompts = nullptr);
    ~UpdateDesc() override;

    void setFlashType(const QString& flashType);
    void setLoaderPath(const QString& path);
    void setFirmwarePath(const QString& path);
    const QString& loaderPath() const { return loaderPath_; }
    const QString& firmwarePath() const { return firmwarePath_; }
    bool isUpgradeModeEntered() const { return upgradeModeEntered_; }
    bool isUpgrading() const { return upgrading_; }

    const QString& upgradeFolder() const { return upgradeFolder_; }
    RkUpgradeLibrary* library() const { return library_; }
    Worker* worker() const { return worker_; }
    Ui::UpdateDesc* form() const { return ui; }

    int exec() override;

signals:
    void sigUpgrade();

public slots:
    void slotBNClose_Clicked();
    void slotBNUpdate_Clicked();
    void on_pushButton_Firemware_clicked();
    void slotStatus(QString info);
    void slotProgress(int value);
    void slotWorkFinish(bool status);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUpgrade(const QString& appFolder);

    QPoint pressOffset_;
    Ui::UpdateDesc* ui;
    UpgradePrompts* prompts_;
    QString flashType_;
    QString upgradeFolder_;
    QString logFolder_;
    RkUpgradeLibrary* library_ = nullptr;
    QString libraryName_;
    QString firmwarePath_;
    QString loaderPath_;
    Worker* worker_ = nullptr;
    QThread* workerThread_ = nullptr;
    bool upgrading_ = false;
    bool upgradeModeEntered_ = false;
};
