/*
 * Image recorder. Producers push frames into a locked ring; run's thread pops one frame at a time
 * while g_imageRecording is set and writes each enabled stream's image as folder/counter.format,
 * then advances the counters. prepareFolders sets each stream's switch, format and time-stamped
 * folder before recording. beginRecording and stop reset the numbering and bump a generation, so a
 * write already in flight leaves the new counters alone. mutex_ guards the ring, the streams and
 * the counters, while the encoding itself runs unlocked.
 */
#include "QCycleSaveImage.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "ToolState.h"

namespace {

enum { kIr = 0, kDepth = 1, kRgb = 2 };

}  // namespace

// With IR and depth on and n = 0, a frame with both images makes both counters 1, so n becomes 1.
// If only IR was written, i = 2 and d = 1 differ, n stays 1, both are set back to 1, and the next
// IR file reuses number 1. With fewer than two streams on, nothing changes.
void shareFrameNumber(bool irOn, bool depthOn, bool rgbOn, int& i, int& d, int& r, int& n) {
    if (depthOn && irOn && rgbOn) {
        if (d == i && i == r) ++n;
        d = i = r = n;
    } else if (depthOn && irOn) {
        if (d == i) ++n;
        d = i = n;
    } else if (depthOn && rgbOn) {
        if (d == r) ++n;
        d = r = n;
    } else if (irOn && rgbOn) {
        if (i == r) ++n;
        i = r = n;
    }
}

bool writeRecordedImage(const QString& path, const cv::Mat& image) {
    const QByteArray localPath = path.toLocal8Bit();
    // The image is encoded in memory as binary PGM and saved through QFile under the given .ppm
    // name, so the extension does not choose the encoder.
    if (path.endsWith(".ppm", Qt::CaseInsensitive) && image.depth() == CV_16U && image.channels() == 1) {
        std::vector<uchar> bytes;
        if (!cv::imencode(".pgm", image, bytes, {cv::IMWRITE_PXM_BINARY, 1})) return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size());
    }
    try {
        // imwrite may throw for an unsupported type or path; that counts as a failed write.
        return cv::imwrite(localPath.constData(), image);
    } catch (const cv::Exception&) {
        return false;
    }
}

// completed() fills every hook left unset with the program's, so the calls through env_ below need
// no check.
QCycleSaveImage::QCycleSaveImage(const RecorderEnvironment& environment) : env_(environment.completed()) {}

QCycleSaveImage::~QCycleSaveImage() {
    requestInterruption();
    wait();
}

void QCycleSaveImage::setCapacity(unsigned capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changing the capacity restarts the numbering. IR and depth also lose their folder, format
    // and last file, so they write nothing until prepareFolders runs again; colour keeps its
    // settings.
    ring_.setCapacity(capacity);
    for (Stream& s : streams_)
        s.counter = 0;
    frameNumber_ = 0;
    for (int k : {kIr, kDepth}) {
        streams_[k].lastFile.clear();
        streams_[k].folder.clear();
        streams_[k].format.clear();
    }
}

void QCycleSaveImage::prepareFolders(bool irOn, bool depthOn, bool rgbOn, const QString& irFormat,
                                     const QString& depthFormat, const QString& rgbFormat) {
    std::lock_guard<std::mutex> lock(mutex_);
    streams_[kIr].on = irOn;
    streams_[kDepth].on = depthOn;
    streams_[kRgb].on = rgbOn;
    streams_[kIr].format = irFormat;
    streams_[kDepth].format = depthFormat;
    streams_[kRgb].format = rgbFormat;
    // The time is taken once, so every stream of this recording gets a folder of the same name.
    const QString stamp = env_.now().toString("yyyy_MM_dd_hh_mm_ss");
    const QString base = env_.appFolder + "//Save//Image";
    const struct {
        int stream;
        const char* name;
    } order[] = {{kDepth, "//depth//%1"}, {kIr, "//ir//%1"}, {kRgb, "//rgb//%1"}};
    for (const auto& o : order) {
        Stream& s = streams_[o.stream];
        if (!s.on) continue;
        // Backslashes become "//", so makeRecorderFolder, which splits at "//", sees every level.
        s.folder = QString(base + QString(o.name).arg(stamp)).replace("\\", "//");
        makeRecorderFolder(s.folder);
    }
}

void QCycleSaveImage::resetNumbering() {
    // Called with mutex_ held. Queued frames are dropped, and bumping generation_ makes a
    // writeCurrent that read the old numbering skip its counter update.
    ++generation_;
    ring_.clear();
    frameNumber_ = 0;
    for (Stream& s : streams_)
        s.counter = 0;
}

void QCycleSaveImage::beginRecording() {
    std::lock_guard<std::mutex> lock(mutex_);
    resetNumbering();
}

void QCycleSaveImage::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    resetNumbering();
}

void QCycleSaveImage::push(CycleFrame frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.push(frame);
}

bool QCycleSaveImage::isEmpty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_.isEmpty();
}

bool QCycleSaveImage::isFull() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_.isFull();
}

QString QCycleSaveImage::lastFile(int stream) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream >= 0 && stream < 3 ? streams_[stream].lastFile : QString();
}

QString QCycleSaveImage::folder(int stream) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream >= 0 && stream < 3 ? streams_[stream].folder : QString();
}

bool QCycleSaveImage::takeNext() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only run calls takeNext and writeCurrent, which reads current_ without the lock; the pop
    // itself needs the lock against push.
    return ring_.pop(current_);
}

void QCycleSaveImage::writeCurrent() {
    const cv::Mat* images[3] = {&current_.ir, &current_.depth, &current_.rgb};
    QString paths[3];
    quint64 generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = generation_;
        for (int k : {kIr, kDepth, kRgb}) {
            const Stream& s = streams_[k];
            // The counter is the file name: counter 7 and format png give folder/7.png. A stream
            // that is off, has no image, or lacks a folder or format gets no path.
            if (s.on && !images[k]->empty() && !s.folder.isEmpty() && !s.format.isEmpty())
                paths[k] = s.folder + QString("/%1.%2").arg(s.counter).arg(s.format);
        }
    }
    // Encoding runs outside the lock so a producer never waits for the disk. A failed write is not
    // retried: the next frame takes the next number.
    for (int k : {kIr, kDepth, kRgb}) {
        if (!paths[k].isEmpty()) writeRecordedImage(paths[k], *images[k]);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) return;  // a stop or a new recording reset the numbering meanwhile
    for (int k : {kIr, kDepth, kRgb}) {
        if (paths[k].isEmpty()) continue;
        streams_[k].lastFile = paths[k];
        ++streams_[k].counter;
    }
    // Runs after every frame, even when nothing was written, and may pull the counters back to the
    // shared number.
    shareFrameNumber(streams_[kIr].on, streams_[kDepth].on, streams_[kRgb].on, streams_[kIr].counter,
                     streams_[kDepth].counter, streams_[kRgb].counter, frameNumber_);
}

void QCycleSaveImage::run() {
    qDebug() << "QCycleSaveImage::run" << QThread::currentThreadId();
    const QString appPath = QFileInfo(env_.appFolder).absoluteFilePath();
    while (!isInterruptionRequested()) {
        // Polls every 30 ms while recording is off or the ring is empty.
        if (!g_imageRecording || isEmpty()) {
            QThread::msleep(30);
            continue;
        }
        // exchange(false) lets only the pass that turns recording off show the warning, even if
        // space stays low.
        if (env_.freeSpaceGiB(appPath) < kRecorderMinFreeGiB && g_imageRecording.exchange(false))
            env_.warnLowDisk();
        // The frame in hand is still written.
        if (takeNext()) {
            writeCurrent();
            ++handled_;
        }
    }
}
