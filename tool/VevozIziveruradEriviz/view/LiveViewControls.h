// What the parameter panel drives in its camera's live view: the 3D switch, the snapshot button and
// the recorders behind the Save switches. ImageWidget implements it; the panel finds it on the pane
// the main window holds for its camera.
#pragma once

#include <QString>

class QCycleSaveImage;
class QCycleSaveVideo;

class LiveViewControls {
public:
    virtual ~LiveViewControls() = default;

    // Qt::Checked shows the point cloud, Qt::PartiallyChecked changes nothing, any other state
    // hides it.
    virtual void setPointCloudEnabled(int checkState) = 0;
    // The next processed set is written into folder, named by time.
    virtual void requestSave(QString folder, QString time) = 0;
    // The recorders fed by the view's processing thread; null for a view without recording.
    virtual QCycleSaveImage* imageRecorder() { return nullptr; }
    virtual QCycleSaveVideo* videoRecorder() { return nullptr; }

protected:
    LiveViewControls() = default;
    LiveViewControls(const LiveViewControls&) = default;
    LiveViewControls& operator=(const LiveViewControls&) = default;
};
