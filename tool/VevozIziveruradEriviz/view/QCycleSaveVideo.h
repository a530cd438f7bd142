// Records a camera's streams as video files, one per enabled stream and recording, under
// "Save//Video", while g_videoRecording is set. Takes 8-bit three-channel frames of the size each
// stream was opened with; anything else is skipped.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

#include "CycleRing.h"
#include "RecorderEnvironment.h"

namespace cv {
class VideoWriter;
}

class QCycleSaveVideo : public QThread {
    Q_OBJECT
public:
    explicit QCycleSaveVideo(const RecorderEnvironment& environment = RecorderEnvironment());
    // Stops the thread, then finishes every open file.
    ~QCycleSaveVideo() override;

    void setCapacity(unsigned capacity);
    // Opens one file per enabled stream. A size of 0 opens the file at the stream's first frame with
    // that frame's size; a frame rate of 0 or less records at 30 frames a second.
    void prepareFolders(bool irOn, bool depthOn, bool rgbOn, int irFourcc, int depthFourcc, int rgbFourcc,
                        int irFps, int depthFps, int rgbFps, int irWidth, int depthWidth, int rgbWidth,
                        int irHeight, int depthHeight, int rgbHeight, const QString& irExt,
                        const QString& depthExt, const QString& rgbExt);
    void beginRecording();
    // Empties the ring and finishes the recording's files, so they are complete at once. A file that
    // got no frame is removed: without one it has no index and no player opens it.
    void stop();
    void push(CycleFrame frame);

    bool isEmpty() const;
    bool isFull() const;

    // The file of the current or last recording of a stream (0 IR, 1 depth, 2 colour).
    QString file(int stream) const;
    // Frames written into the stream's current file.
    int framesWritten(int stream) const;

    // Frames the thread has taken out of the ring and handled since it started.
    int handledFrames() const { return handled_; }

protected:
    void run() override;

private:
    struct Stream {
        bool on = false;
        QString folder;
        QString file;
        int fourcc = 0;
        double fps = 0;
        int width = 0;
        int height = 0;
        int written = 0;
        std::unique_ptr<cv::VideoWriter> writer;
    };
    bool open(int stream, int width, int height);
    static void finish(Stream& stream);
    void writeCurrent();
    void finishFiles();

    const RecorderEnvironment env_;
    mutable std::mutex mutex_;  // the ring
    CycleRing ring_;
    CycleFrame current_;
    // The streams and their writers: a write and a reopen never overlap.
    mutable std::mutex writerMutex_;
    Stream streams_[3];  // IR, depth, colour
    std::atomic<int> handled_{0};
};
