/*
 * Runs one session's pipeline. This thread polls the raw source, reads each buffer into
 * readBuffer_ and hands it to parser_, which fills the raw ToF and colour queues. The decoders
 * pull from those queues through the Producer methods, Sync and reader_ deliver the results, and a
 * second thread feeds the registered callback. SetMode is what configures and starts the decoder
 * and Sync threads. Configuration is copied under configMutex_, while stream switches and flags
 * are atomics that other threads read without the lock.
 */
#include "ImageProc.h"

#include <chrono>
#include <cstdio>

#include "device/LogCustom.h"

namespace {
// Frames of one decoded kind out of their pool at once, at most: the decoder's current frame, a
// full output queue, and what Sync holds. A pool smaller than that runs dry in steady streaming.
constexpr int kMostHeldPerKind = 1 + FrameQueue::kMaxLength + Sync::kHeldPerKind;
// Each decoded-frame pool must cover the worst case counted above; the check runs at compile time,
// so a smaller pool cannot be built.
static_assert(TofDecode::kDepthPoolFrames >= kMostHeldPerKind, "depth pool smaller than its holders");
static_assert(TofDecode::kIrPoolFrames >= kMostHeldPerKind, "IR pool smaller than its holders");
static_assert(RgbDecode::kColourPoolFrames >= kMostHeldPerKind, "colour pool smaller than its holders");
}  // namespace

using std::chrono::milliseconds;

// Members are built in declared order, which keeps these references valid: the raw queues and
// switches exist before parser_, vad_ is filled before rgb_ and tof_ take its pointer, their
// queues exist before sync_ and reader_, and reader_ exists before callbackThread_.
ImageProc::ImageProc(PipelineSetup setup)
    : StoppableThread("ImageProc"),
      deviceType_(setup.deviceType),
      vad_(std::move(setup.vad)),
      source_(setup.source),
      readBuffer_(new uint8_t[kReadBufferBytes]),
      parser_(rawTofQueue_, rawColourQueue_, switches_, setup.status, setup.deviceType),
      rgb_(this, vad_.get()),
      tof_(this, vad_.get()),
      sync_(tof_.depthQueue(), tof_.irQueue(), rgb_.colourQueue()),
      reader_(FrameReader::Sources{&sync_, &tof_.depthQueue(), &tof_.irQueue(), &rgb_.colourQueue(),
                                   vad_.get(), setup.properties, &streaming_, &enabled_},
              setup.deviceType),
      callbackThread_(reader_) {
    sync_.SetSyncEnable(true);
    if (deviceType_ == VEXA_K && vad_) {
        vad_->SetFilterParams(VadFilterParams{{6, 3, 2, 4, 5, 5, 0, 5, 2, 2, 0}});
        vad_->SetAlgoType(1);
    }
}

ImageProc::~ImageProc() {
    // The callback thread goes first because it calls into reader_, which reads from sync_ and the
    // decoders' queues; the remaining threads are all told to stop before any is joined.
    callbackThread_.StopAndJoin();
    sync_.Stop();
    tof_.Stop();
    rgb_.Stop();
    Stop();
    sync_.Join();
    tof_.Join();
    rgb_.Join();
    Join();
}

int ImageProc::SetMode(const PipelineConfig& config) {
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        // Only the copy is taken under the lock; the decoders are configured from the caller's
        // config outside it.
        config_ = config;
    }
    rgb_.SetMode(config.colourStream, config.colourIntrinsics, config.orientation);
    rgb_.setRotation(config.orientation);
    // Each thread is started only if it is not running, so a later SetMode just reconfigures.
    if (!rgb_.isRunning()) rgb_.Start();

    for (int g = 0; g < 3; ++g)
        tof_.setRangeOffset(g, config.rangeOffsets[g]);
    for (int g = 0; g < 3; ++g)
        tof_.setParameter(g, config.measuringRanges[g]);
    tof_.SetDataMode(config.dataMode, config);
    reader_.setDataMode(config.dataMode);
    if (config.dataMode >= 11 && config.dataMode <= 13) {
        MxWDROutputMode record = config.wdrMode;
        // A local copy, since SetWDRMode takes a non-const pointer and config is const.
        tof_.SetWDRMode(&record);
        if (vad_) {
            VadRangeFusion fusion{};
            fusion.totalRange = record.totalRange;
            fusion.range[0] = record.range1;
            fusion.range[1] = record.range2;
            fusion.range[2] = record.range3;
            fusion.rangeCount[0] = record.range1Count;
            fusion.rangeCount[1] = record.range2Count;
            fusion.rangeCount[2] = record.range3Count;
            fusion.threshold[0] = config.fusionThreshold[0];
            fusion.threshold[1] = config.fusionThreshold[1];
            vad_->SetRangeFusion(fusion, config.serialNumber);
        }
    }
    tof_.SetFrameMode(kFrameDepth, config.depthStream);
    tof_.setRotation(config.orientation);
    if (!tof_.isRunning()) tof_.Start();

    if (!sync_.isRunning()) {
        char serial[64] = {};
        // %.63s stops at 63 characters even if serialNumber has no terminator, so serial always
        // ends in a zero byte.
        std::snprintf(serial, sizeof serial, "%.63s", config.serialNumber);
        sync_.setEventNames(serial);
        sync_.Start();
    }
    return 0;
}

int ImageProc::SetDataMode(uint8_t dataMode) {
    PipelineConfig config;
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        config_.dataMode = dataMode;
        // The decoders get the snapshot taken under the lock, so a concurrent SetMode cannot
        // change it halfway.
        config = config_;
    }
    reader_.setDataMode(dataMode);
    if (dataMode == 100 || dataMode == 101)
        rgb_.SetMode(config.colourStream, config.colourIntrinsics, config.orientation);
    return tof_.SetDataMode(dataMode, config);
}

int ImageProc::setDepthRange(uint32_t range) {
    tof_.setDepthRange(range);
    tof_.setDepthRangeOption(static_cast<int32_t>(range));
    return 0;
}

int ImageProc::setOption(int type, int value) {
    // The value is cut to 8 bits, so 256 is stored as 0, which the parser reads as off for depth,
    // IR, colour and sync.
    const auto v = static_cast<uint8_t>(value);
    switch (type) {
        case kOptionDepth:
            switches_.depth.store(v);
            return 0;
        case kOptionIr:
            switches_.ir.store(v);
            return 0;
        case kOptionColour:
            switches_.colour.store(v);
            return 0;
        case kOptionStored:
            switches_.option.store(v);
            return 0;
        case kOptionSync:
            switches_.sync.store(v);
            return 0;
        default:
            return -1;
    }
}

int ImageProc::getOption(int type) const {
    switch (type) {
        case kOptionDepth:
            return switches_.depth.load();
        case kOptionIr:
            return switches_.ir.load();
        case kOptionColour:
            return switches_.colour.load();
        case kOptionStored:
            return switches_.option.load();
        case kOptionSync:
            return switches_.sync.load();
        default:
            return -1;
    }
}

int ImageProc::ProcessData(uint32_t length) {
    // readBuffer_ is parsed in place, so the caller must have filled its first length bytes.
    if (length > kReadBufferBytes) {
        MX_LOG("bufferSize:%u exceeds the read buffer of %u\n", length, kReadBufferBytes);
        return -1;
    }
    return parser_.Parse(readBuffer_.get(), length);
}

int ImageProc::RegisterCallback(FrameCallback callback) {
    // A null callback keeps the registered one but still starts the thread.
    if (callback != nullptr) reader_.setCallback(callback);
    if (!callbackThread_.isRunning()) callbackThread_.Start();
    return 0;
}

int ImageProc::GetRawTofFrame(Frame** frame) {
    Frame* f = rawTofQueue_.Pop();
    if (frame != nullptr) *frame = f;
    return f != nullptr ? 0 : -1;
}

int ImageProc::GetRawRgbFrame(Frame** frame) {
    Frame* f = rawColourQueue_.Pop();
    if (frame != nullptr) *frame = f;
    return f != nullptr ? 0 : -1;
}

void ImageProc::ReleaseRawTofFrame(Frame* frame) {
    if (frame != nullptr) rawTofQueue_.FreeFrame(frame);
}

void ImageProc::ReleaseRawRgbFrame(Frame* frame) {
    if (frame != nullptr) rawColourQueue_.FreeFrame(frame);
}

void ImageProc::Run() {
    while (isRunning()) {
        RawSource* source = source_.load();
        // A missing source or a disabled pipeline is polled every 10 ms, and a stopped stream
        // every 30 ms.
        if (source == nullptr || !enabled_.load()) {
            SleepFor(milliseconds(10));
            continue;
        }
        if (!streaming_.load()) {
            SleepFor(milliseconds(30));
            continue;
        }
        const auto readStart = std::chrono::steady_clock::now();
        const int length = source->ReadData(readBuffer_.get(), kReadBufferBytes);
        if (length <= 0) {
            // A read that waited for a sample in vain reads again at once, so the next sample is
            // not missed; one that failed without waiting pauses so the loop does not spin.
            if (std::chrono::steady_clock::now() - readStart < milliseconds(5)) SleepFor(milliseconds(10));
            continue;
        }
        ProcessData(static_cast<uint32_t>(length));
    }
}

void ImageProc::CallbackThread::Run() {
    while (isRunning()) {
        // When callbackPass returns false the thread sleeps 20 ms before the next pass; when it
        // returns true the next pass starts at once.
        if (!reader_.callbackPass()) SleepFor(milliseconds(20));
    }
}
