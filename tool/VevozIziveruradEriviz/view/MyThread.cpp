/*
 * A reader thread loops readCycle until stopped. Each cycle holds the process-wide SDK lock, reads
 * the next frame set, and under frameMutex_ fetches each stream that fetchOrder picks into
 * copies_, marking the slots that got a frame in newSlots_. The processing thread calls
 * takeFrames, which copies the wanted slots out under the same mutex and clears the marks. When
 * the loop ends, also by exception, run clears started_ and emits sglclose.
 */
#include "MyThread.h"

#include <QDebug>
#include <QMutexLocker>
#include <cstdio>
#include <exception>
#include <mutex>

#include "ToolState.h"

namespace {

// The single-device family keeps per-process state between a read and its fetches; two readers must not
// interleave their sequences.
std::mutex& sdkFrameMutex() {
    // A function-local static, so every reader in the process shares this one lock, whatever its
    // device.
    static std::mutex m;
    return m;
}

int slotType(FrameSlot slot) {
    switch (slot) {
        case FrameSlot::Rgb:
        case FrameSlot::MappedRgb:
            return CV_8UC3;
        default:
            return CV_16UC1;
    }
}

cv::Mat& slotOf(FrameSet& s, FrameSlot slot) {
    switch (slot) {
        case FrameSlot::Depth:
            return s.depth;
        case FrameSlot::Ir:
            return s.ir;
        case FrameSlot::Rgb:
            return s.rgb;
        case FrameSlot::MappedRgb:
            return s.mappedRgb;
        case FrameSlot::MappedDepth:
            return s.mappedDepth;
        case FrameSlot::MappedIr:
            return s.mappedIr;
    }
    return s.depth;
}

void copyWanted(bool want, const cv::Mat& from, cv::Mat* to) {
    if (want && to) from.copyTo(*to);
}

}  // namespace

FetchList fetchOrder(const ReaderSwitches& sw) {
    FetchList order;
    if (sw.dataMode != 1 && sw.dataMode != 2 && (sw.mapperDepthToRgb || sw.pointCloudRgb))
        order.push({MxMappedRGBFrame, FrameSlot::MappedRgb});
    if (sw.mapperRgbToDepth) order.push({MxMappedDepthFrame, FrameSlot::MappedDepth});
    if (sw.mapperRgbToIr) order.push({MxMappedIRFrame, FrameSlot::MappedIr});
    // Depth and IR are fetched every cycle; with every switch on, the list holds all six fetches,
    // mapped frames first and RGB last.
    order.push({sw.dataModeSaved == 11 ? MxWDRDepthFrame : MxDepthFrame, FrameSlot::Depth});
    order.push({MxIRFrame, FrameSlot::Ir});
    if (sw.rgbImage) order.push({MxRGBFrame, FrameSlot::Rgb});
    return order;
}

size_t frameBytesNeeded(FrameSlot slot, int width, int height) {
    const size_t perPixel = slotType(slot) == CV_8UC3 ? 3 : 2;
    // Widened before multiplying; e.g. 640x480 needs 614400 bytes for a 16-bit slot and 921600 for
    // RGB.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * perPixel;
}

MyThread::MyThread(ViewServices& services) : services_(services) {}

bool MyThread::takeFrames(bool wantDepth, cv::Mat* depth, bool wantIr, cv::Mat* ir, bool wantRgb,
                          cv::Mat* rgb, bool wantMappedRgb, cv::Mat* mappedRgb, bool wantMappedDepth,
                          cv::Mat* mappedDepth, bool wantMappedIr, cv::Mat* mappedIr, unsigned* newSlots) {
    QMutexLocker lock(&frameMutex_);
    // Reported before the early return, so a caller with nothing new reads 0.
    if (newSlots) *newSlots = newSlots_;
    if (newSlots_ == 0) return false;
    copyWanted(wantDepth, copies_.depth, depth);
    copyWanted(wantIr, copies_.ir, ir);
    copyWanted(wantRgb, copies_.rgb, rgb);
    copyWanted(wantMappedRgb, copies_.mappedRgb, mappedRgb);
    copyWanted(wantMappedDepth, copies_.mappedDepth, mappedDepth);
    copyWanted(wantMappedIr, copies_.mappedIr, mappedIr);
    // Cleared also for slots the caller did not want, so their marks are lost.
    newSlots_ = 0;
    return true;
}

void MyThread::run() {
    qDebug() << "MyThread::run" << reinterpret_cast<quintptr>(QThread::currentThreadId());
    services_.setColorPixelFormat(device_, MxPixelFormatRGB888);
    try {
        while (!stop_)
            readCycle();
    } catch (const std::exception&) {
        std::printf("exception\n");
        std::fflush(stdout);
    }
    // Also after an exception: the owner waits for this signal to close the camera.
    started_ = false;
    emit sglclose();
}

void MyThread::readCycle() {
    std::unique_lock<std::mutex> sdk(sdkFrameMutex());
    if (services_.readNextFrame(device_) != 0) {
        // Released before the 5 ms sleep so the other readers are not held up.
        sdk.unlock();
        services_.sleepMs(5);
        return;
    }
    // Held through every fetch so takeFrames never sees a half-written cycle; it is taken after
    // the SDK lock.
    QMutexLocker lock(&frameMutex_);
    int last = -1;
    // The switches are read anew each cycle, so a change takes effect at the next read.
    for (const FrameFetch& f : fetchOrder(readerSwitchesOf(device_))) {
        bool taken = false;
        last = fetch(f, taken);
        // Only a frame the SDK gave is new: a slot it gave nothing for is not taken again.
        if (taken) newSlots_ |= slotBit(f.slot);
    }
    sdk.unlock();
    int upgradeDone = 2;
    // last is the status of the final fetch, RGB when enabled and IR otherwise. The exchange turns
    // an upgrade state of 2 into 0 in one step, so only one reader emits RefreshRGB for it.
    if (last == 0 && g_upgradeState.compare_exchange_strong(upgradeDone, 0)) emit RefreshRGB();
    started_ = true;
}

int MyThread::fetch(const FrameFetch& f, bool& taken) {
    MxFrame frame{};
    const int status = services_.getFrame(device_, f.frameType, &frame);
    if (status != 0 || frame.pFrameData == nullptr || frame.width == 0 || frame.height == 0) return status;
    // A frame shorter than its size says (an 8-bit IR frame read as 16-bit) keeps the slot's last image.
    if (frame.dataLen < frameBytesNeeded(f.slot, frame.width, frame.height)) return status;
    // The header wraps the SDK's buffer without copying; copyTo gives the slot its own pixels
    // before the SDK reads again.
    const cv::Mat header(frame.height, frame.width, slotType(f.slot), frame.pFrameData);
    header.copyTo(slotOf(copies_, f.slot));
    taken = true;
    return status;
}
