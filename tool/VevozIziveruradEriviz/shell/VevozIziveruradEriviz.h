// The tool's one top-level window. Its construction starts the cameras (SDK, count, open, start),
// builds one display pane and one parameter panel per camera and lays them out; afterwards it owns
// the start/stop button, the camera selector and the ordered shut-down that ends the process.
#pragma once

#include <QList>
#include <QSet>
#include <memory>

#include "CameraPane.h"
#include "CameraPanel.h"
#include "titlebarWindow.h"

namespace Ui {
class VevozIziveruradEriviz;
}

class CameraOpener;
class FramelessHelper;
class ShellSeams;

// Builders of the parts that the window places: the live view's panes and the parameter panels.
struct ToolParts {
    PaneFactory makePane;
    PanelFactory makePanel;
};

class VevozIziveruradEriviz : public titlebarWindow {
    Q_OBJECT
public:
    // Style sheets of the start/stop button.
    static const char* const kDisabledStyle;
    static const char* const kReadyStyle;
    static const char* const kRunningStyle;
    // Wait between two device counts while no camera is attached.
    static constexpr int kCountWaitMs = 1000;
    // How often the start-up looks for a signal while the cameras open.
    static constexpr int kOpenWatchMs = 50;
    // After a signal, how long an open in progress may still take before it is left to the
    // process's end.
    static constexpr int kOpenGraceMs = 1000;

    VevozIziveruradEriviz(const ToolParts& parts, ShellSeams& seams, QWidget* parent = nullptr);
    ~VevozIziveruradEriviz() override;

    // The display pane of a camera; null for an index without a pane.
    CameraPane* intVectorAt(int camIndex) const;
    const QList<CameraPane*>& panes() const { return panes_; }
    const QList<CameraPanel*>& panels() const { return panels_; }
    bool initFinished() const { return initFinished_; }

    // Closes the cameras not closed yet, then the SDK.
    void shutDown();

signals:
    void pushButtonClicked(bool bclose);
    void sigInit();

public slots:
    void initOK();
    void on_pushButton_clicked();
    void openCamera(int index);
    void closeCamera(int index);
    void SetCamIndex(int index);
    void slotInitFinish(int camIndex);
    void slotSetreFlash(int camIndex);
    void slotUpgrade();
    void slotValueChanged(int camIndex, int f_window, int f_period);
    void closeOK();
    // A signal asked the tool to end: no question; the panes stop and the cameras close as on the
    // way out after "Confirm the exit?".
    void endOnSignal();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool initializeCameras();
    bool openCameras(int count);
    void fitFirstSize();
    void buildLayout();
    void setButtonStyle(const char* style);
    void finishClosing();
    void closeCameraOnce(int cam);

    std::unique_ptr<Ui::VevozIziveruradEriviz> ui_;
    ToolParts parts_;
    ShellSeams& seams_;
    FramelessHelper* frameless_ = nullptr;
    QList<CameraPane*> panes_;
    QList<CameraPanel*> panels_;
    bool initFinished_ = false;
    bool closing_ = false;
    bool threadsStarted_ = false;
    bool shutDownDone_ = false;
    bool openInProgress_ = false;           // a camera that did not answer its open still holds the SDK
    std::unique_ptr<CameraOpener> opener_;  // while the cameras open, and after, while one does not answer
    QSet<QObject*> closedPanes_;            // panes whose threads have ended
    QSet<int> readOutsDone_;                // cameras whose panel's read-out has reported
    QSet<int> closedCameras_;
};
