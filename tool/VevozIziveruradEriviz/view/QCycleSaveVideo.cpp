/*
 * Video recorder. Frames pushed into a ring under mutex_ are popped by run while g_videoRecording
 * is set and appended to one cv::VideoWriter per enabled stream. prepareFolders finishes the
 * previous recording's files and opens new ones, named by a date folder and a time; a stream
 * without a size opens at its first frame. Two locks split the work: mutex_ covers the ring and
 * writerMutex_ the streams and writers, so push never waits for encoding. stop and the destructor
 * release the writers and delete files that got no frame.
 */
#include "QCycleSaveVideo.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <opencv2/videoio.hpp>

#include "ToolState.h"

namespace {

enum { kIr = 0, kDepth = 1, kRgb = 2 };
const char* const kStreamNames[3] = {"ir", "depth", "rgb"};
// Used when a stream's frame rate is 0 or negative.
constexpr double kDefaultFps = 30;

}  // namespace

QCycleSaveVideo::QCycleSaveVideo(const RecorderEnvironment& environment) : env_(environment.completed()) {}

QCycleSaveVideo::~QCycleSaveVideo() {
    requestInterruption();
    wait();
    // Runs after the thread has ended, so no write can overlap the release.
    finishFiles();
}

void QCycleSaveVideo::setCapacity(unsigned capacity) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ring_.setCapacity(capacity);
    }
    std::lock_guard<std::mutex> lock(writerMutex_);
    // Destroying each writer closes its file. A stream with a size then skips frames until
    // prepareFolders makes a new writer.
    streams_[kIr].folder.clear();
    streams_[kDepth].folder.clear();
    for (Stream& s : streams_)
        s.writer.reset();
}

bool QCycleSaveVideo::open(int k, int width, int height) {
    Stream& s = streams_[k];
    // The writer object is made once and reused across recordings; written restarts at 0 for each
    // new file.
    if (!s.writer) s.writer = std::make_unique<cv::VideoWriter>();
    s.written = 0;
    bool opened = false;
    // Opening may throw for an unknown codec or path; that is treated as a failed open.
    try {
        opened =
            s.writer->open(s.file.toLocal8Bit().constData(), s.fourcc, s.fps, cv::Size(width, height), true);
    } catch (const cv::Exception&) {
        opened = false;
    }
    // Only a successful open fixes the stream's size, and writeCurrent then requires that size of
    // every frame.
    if (opened) {
        s.width = width;
        s.height = height;
    } else {
        qDebug() << QString("create %1 vid writer error").arg(kStreamNames[k]);
    }
    return opened;
}

void QCycleSaveVideo::prepareFolders(bool irOn, bool depthOn, bool rgbOn, int irFourcc, int depthFourcc,
                                     int rgbFourcc, int irFps, int depthFps, int rgbFps, int irWidth,
                                     int depthWidth, int rgbWidth, int irHeight, int depthHeight,
                                     int rgbHeight, const QString& irExt, const QString& depthExt,
                                     const QString& rgbExt) {
    const bool on[3] = {irOn, depthOn, rgbOn};
    const int fourcc[3] = {irFourcc, depthFourcc, rgbFourcc};
    const int fps[3] = {irFps, depthFps, rgbFps};
    const int width[3] = {irWidth, depthWidth, rgbWidth};
    const int height[3] = {irHeight, depthHeight, rgbHeight};
    const QString ext[3] = {irExt, depthExt, rgbExt};

    const QDateTime t = env_.now();
    const QString base = env_.appFolder + "//Save//Video";
    std::lock_guard<std::mutex> lock(writerMutex_);
    // Each stream's old file is finished before s.file is overwritten, so finish can still delete
    // it if it stayed empty.
    for (int k : {kDepth, kIr, kRgb}) {
        Stream& s = streams_[k];
        s.on = on[k];
        s.width = width[k];
        s.height = height[k];
        finish(s);  // the previous recording's file
        if (!s.on) continue;
        // One folder per stream and day and one file per start time, as
        // Video//depth//date//time.ext.
        s.folder = QString(base + QString("//%1//%2").arg(kStreamNames[k], t.toString("yyyy_MM_dd")))
                       .replace("\\", "//");
        makeRecorderFolder(s.folder);
        s.file = s.folder + QString("/%1.%2").arg(t.toString("hh_mm_ss"), ext[k]);
        s.fourcc = fourcc[k];
        s.fps = fps[k];
        if (fps[k] <= 0) {
            qDebug() << QString("%1 video frame rate %2 recorded as %3")
                            .arg(kStreamNames[k])
                            .arg(fps[k])
                            .arg(kDefaultFps);
            s.fps = kDefaultFps;
        }
        // A size such as 640x480 opens the file now; 0x480 waits for the first frame's size.
        if (s.width > 0 && s.height > 0) {
            open(k, s.width, s.height);
        } else {
            qDebug() << QString("%1 video size %2x%3: the file opens at the first frame")
                            .arg(kStreamNames[k])
                            .arg(s.width)
                            .arg(s.height);
            s.written = 0;
        }
    }
}

void QCycleSaveVideo::beginRecording() {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.clear();
}

void QCycleSaveVideo::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ring_.clear();
    }
    finishFiles();
}

void QCycleSaveVideo::finishFiles() {
    std::lock_guard<std::mutex> lock(writerMutex_);
    for (Stream& s : streams_)
        finish(s);
}

void QCycleSaveVideo::finish(Stream& s) {
    // There is nothing to do for a stream that was never opened or was already released.
    if (!s.writer || !s.writer->isOpened()) return;
    s.writer->release();
    // The writer has released the file before it is removed.
    if (s.written == 0) QFile::remove(s.file);
}

void QCycleSaveVideo::push(CycleFrame frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.push(frame);
}

bool QCycleSaveVideo::isEmpty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_.isEmpty();
}

bool QCycleSaveVideo::isFull() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_.isFull();
}

QString QCycleSaveVideo::file(int stream) const {
    std::lock_guard<std::mutex> lock(writerMutex_);
    return stream >= 0 && stream < 3 ? streams_[stream].file : QString();
}

int QCycleSaveVideo::framesWritten(int stream) const {
    std::lock_guard<std::mutex> lock(writerMutex_);
    return stream >= 0 && stream < 3 ? streams_[stream].written : 0;
}

void QCycleSaveVideo::writeCurrent() {
    const cv::Mat* images[3] = {&current_.ir, &current_.depth, &current_.rgb};
    std::lock_guard<std::mutex> lock(writerMutex_);
    for (int k : {kIr, kDepth, kRgb}) {
        Stream& s = streams_[k];
        const cv::Mat& image = *images[k];
        // Only 8-bit three-channel frames are recorded; for example, a single-channel or 16-bit
        // image is skipped.
        if (!s.on || image.empty() || image.type() != CV_8UC3) continue;
        // A stream opened without a size takes its first frame's.
        if (s.width <= 0 || s.height <= 0) {
            // On failure the frame's size is still stored, so later frames skip this block and are
            // dropped at the check below.
            if (!open(k, image.cols, image.rows)) {
                s.width = image.cols;  // not retried on every frame
                s.height = image.rows;
            }
        }
        // A frame whose size differs from the file's is dropped, because one file holds one frame
        // size.
        if (!s.writer || !s.writer->isOpened() || image.cols != s.width || image.rows != s.height) continue;
        s.writer->write(image);
        ++s.written;
    }
}

void QCycleSaveVideo::run() {
    qDebug() << "QCycleSaveVideo::run" << QThread::currentThreadId();
    const QString appPath = QFileInfo(env_.appFolder).absoluteFilePath();
    while (!isInterruptionRequested()) {
        if (!g_videoRecording || isEmpty()) {
            QThread::msleep(30);
            continue;
        }
        // Space is checked before each frame; the exchange lets only one pass stop the recording
        // and warn.
        if (env_.freeSpaceGiB(appPath) < kRecorderMinFreeGiB && g_videoRecording.exchange(false))
            env_.warnLowDisk();
        bool taken;
        {
            // Only the pop holds mutex_; writeCurrent takes writerMutex_ instead, so push is not
            // held up by encoding.
            std::lock_guard<std::mutex> lock(mutex_);
            taken = ring_.pop(current_);
        }
        if (taken) {
            writeCurrent();
            ++handled_;
        }
    }
}
