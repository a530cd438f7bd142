// Per-camera frame reader: pulls frames out of the SDK's single-device calls and keeps the latest
// frame of every wanted stream as a deep copy, for the camera's processing thread.
#pragma once

#include <QMutex>
#include <QThread>
#include <array>
#include <atomic>
#include <opencv2/core.hpp>
#include <vector>

#include "FrameSet.h"
#include "SwitchTables.h"
#include "ViewServices.h"

// One fetch of a cycle: the SDK frame type and the slot it fills.
enum class FrameSlot { Depth, Ir, Rgb, MappedRgb, MappedDepth, MappedIr };
// A slot's bit in a set of slots.
constexpr unsigned slotBit(FrameSlot slot) {
    return 1u << static_cast<unsigned>(slot);
}
struct FrameFetch {
    int frameType;
    FrameSlot slot;
    bool operator==(const FrameFetch& o) const { return frameType == o.frameType && slot == o.slot; }
};
// The fetches of one cycle, in order (at most six, no allocation).
struct FetchList {
    std::array<FrameFetch, 6> items{};
    int count = 0;
    void push(FrameFetch f) { items[static_cast<size_t>(count++)] = f; }
    const FrameFetch* begin() const { return items.data(); }
    const FrameFetch* end() const { return items.data() + count; }
};
FetchList fetchOrder(const ReaderSwitches& sw);
// Bytes a frame of this slot needs for its width and height.
size_t frameBytesNeeded(FrameSlot slot, int width, int height);

class MyThread : public QThread {
    Q_OBJECT
public:
    explicit MyThread(ViewServices& services);

    void setDeviceIndex(int index) { device_ = index; }
    int deviceIndex() const { return device_; }
    void setStop(bool stop) { stop_ = stop; }
    bool isStarted() const { return started_; }

    // Deep copies of the wanted slots; false (nothing copied) when the SDK gave no frame since the last
    // call. A slot the SDK gave nothing for keeps its last image; newSlots (when given) receives the
    // slotBit of each slot that got a frame since the last call.
    bool takeFrames(bool wantDepth, cv::Mat* depth, bool wantIr, cv::Mat* ir, bool wantRgb, cv::Mat* rgb,
                    bool wantMappedRgb, cv::Mat* mappedRgb, bool wantMappedDepth, cv::Mat* mappedDepth,
                    bool wantMappedIr, cv::Mat* mappedIr, unsigned* newSlots = nullptr);

signals:
    void sglclose();
    void RefreshRGB();

protected:
    void run() override;

private:
    void readCycle();
    // The SDK's status; taken is set when the frame went into its slot.
    int fetch(const FrameFetch& f, bool& taken);

    ViewServices& services_;
    std::atomic<int> device_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    QMutex frameMutex_;
    unsigned newSlots_ = 0;  // guarded by frameMutex_: slots that got a frame since the last take
    FrameSet copies_;        // guarded by frameMutex_
};
