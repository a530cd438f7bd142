// The display pane of one camera as the main window sees it. The live view's ImageWidget derives from
// it; tests use a recording fake.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class CameraPane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Stores the camera index in the pane and in its processing and reading threads.
    virtual void setDeviceIndex(int index) = 0;
    // Starts the reading thread, then the processing thread, which stays paused until resumed.
    virtual void startThreads() = 0;
    virtual void pauseProcessing() = 0;
    virtual void resumeProcessing() = 0;
    // Asks the threads to stop; the pane emits sglclose() once both have ended.
    virtual void stopCapture() = 0;
    // Clears the measurement selection.
    virtual void clearSelection() = 0;
    // A new measurement ring of window x window x period values.
    virtual void setMeasureWindow(int window, int period) = 0;

signals:
    void sglclose();
    void sglMeasure(QString meanValue, QString stddValue, QString varValue);
};

// Builds one pane; the main window sets its camera index and places it in its layout.
using PaneFactory = std::function<CameraPane*()>;
