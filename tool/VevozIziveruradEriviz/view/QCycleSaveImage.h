// Records a camera's streams as numbered still images: a producer pushes frames into a bounded ring,
// the recorder's thread writes each enabled stream's image into that stream's folder under
// "Save//Image", while g_imageRecording is set.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

#include "CycleRing.h"
#include "RecorderEnvironment.h"

// The numbering that the streams of one frame share: with two or three streams on, their counters
// become one number that advances only when each enabled stream's counter moved past it.
void shareFrameNumber(bool irOn, bool depthOn, bool rgbOn, int& irCounter, int& depthCounter, int& rgbCounter,
                      int& frameNumber);

// Writes image to path by the path's extension; a 16-bit ".ppm" goes out as binary 16-bit PGM.
bool writeRecordedImage(const QString& path, const cv::Mat& image);

class QCycleSaveImage : public QThread {
    Q_OBJECT
public:
    explicit QCycleSaveImage(const RecorderEnvironment& environment = RecorderEnvironment());
    // Stops the thread and waits for it.
    ~QCycleSaveImage() override;

    void setCapacity(unsigned capacity);
    void prepareFolders(bool irOn, bool depthOn, bool rgbOn, const QString& irFormat,
                        const QString& depthFormat, const QString& rgbFormat);
    void beginRecording();
    void stop();
    // Any thread; never waits for the recorder.
    void push(CycleFrame frame);

    bool isEmpty() const;
    bool isFull() const;

    // What the recorder last wrote, per stream (0 IR, 1 depth, 2 colour).
    QString lastFile(int stream) const;
    QString folder(int stream) const;

    // Frames the thread has taken out of the ring and handled since it started.
    int handledFrames() const { return handled_; }

protected:
    void run() override;

private:
    struct Stream {
        bool on = false;
        QString folder;
        QString format;
        QString lastFile;
        int counter = 0;
    };
    void resetNumbering();
    bool takeNext();
    void writeCurrent();

    const RecorderEnvironment env_;
    mutable std::mutex mutex_;
    CycleRing ring_;
    CycleFrame current_;
    Stream streams_[3];  // IR, depth, colour
    int frameNumber_ = 0;
    // Advanced by every reset of the numbering, so a write that straddles one leaves the new
    // numbering alone.
    quint64 generation_ = 0;
    std::atomic<int> handled_{0};
};
