/*
 * Adapts VideoCapture to the IO interface. OpenDevice looks for the requested path among the bus's
 * video interfaces, opens it, picks a 1920 x 1080 format of the wanted type, and hooks up a
 * CustomSampleGrabberCallback that sets an event for each sample. ReadData takes the unread
 * samples, waiting on that event for up to kReadWait. SetCmd sends each command as one block to
 * every extension unit the description lists. graphMutex_ serialises open, close, start and stop.
 * capture_ and callback_ are replaced only while cmdMutex_, readMutex_ and linkMutex_ are also
 * held, taken in that order, so a command, read or link check never sees them freed.
 */
#include "DXCtl.h"

#include <cstring>

#include "device/LogCustom.h"

void CustomSampleGrabberCallback::BufferCB(std::size_t length) {
    // The length is stored before the event is set, so a waiter woken by the event reads this
    // sample's length.
    lastLength_.store(length);
    event_->set();
}

bool CustomSampleGrabberCallback::WaitSample(std::chrono::milliseconds timeout) {
    return event_->wait(timeout);
}

DXCtl::DXCtl(std::string busFolder) : busFolder_(std::move(busFolder)) {
    MX_LOG("start\n");
    MX_LOG("end\n");
}

DXCtl::~DXCtl() {
    MX_LOG("start\n");
    CloseDevice();
    MX_LOG("end\n");
}

void DXCtl::SetCommandTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(graphMutex_);
    // The timeout is kept for later opens and also applied to a capture that is already open.
    commandTimeout_ = timeout;
    if (capture_) capture_->SetCommandTimeout(timeout);
}

int DXCtl::OpenDevice(const IOOpenArgument& argument) {
    MX_LOG("start\n");
    std::lock_guard<std::mutex> lock(graphMutex_);
    // An open that is already in place returns 0 without looking at the argument, so the new
    // record is ignored.
    if (open_.load() == 1) return 0;
    const auto* record = std::get_if<VideoOpenRecord>(&argument);
    if (record == nullptr) {
        MX_LOG("open argument is not a video open record.\n");
        return -1;
    }
    // strnlen is bounded by the array. A result equal to the array size means there is no
    // terminator inside it.
    const std::size_t pathLength = strnlen(record->devicePath, sizeof record->devicePath);
    if (pathLength == 0 || pathLength == sizeof record->devicePath) {
        MX_LOG("devicePath is empty or not terminated.\n");
        return -1;
    }
    const std::string wanted(record->devicePath, pathLength);

    // Find the capture device by its whole path.
    bool found = false;
    // The match is on the whole path, character for character, case included.
    for (const auto& path : host::VideoCapture::Enumerate(busFolder_)) {
        if (path == wanted) found = true;
    }
    if (!found) {
        MX_LOG("TOF DEPTH SENSOR not found\n");
        return -1;
    }
    auto capture = std::make_unique<host::VideoCapture>(busFolder_);
    capture->SetCommandTimeout(commandTimeout_);
    // On failure the new capture is destroyed here and none of the object's members have changed.
    if (capture->Open(wanted) != host::kBusOk) {
        MX_LOG("failed 1\n");
        return -1;
    }

    // The stream format: MJPG (or H264) at 1920 x 1080.
    const uint32_t subtype = record->h264 != 0 ? host::bus::kFourccH264 : host::bus::kFourccMjpg;
    int32_t width = 0;
    int32_t height = 0;
    // The first format of the wanted subtype at 1920 x 1080 is chosen. If SetFormat accepts it,
    // the record's width and height are reported; if not, the format's own size is. If no format
    // matches, both stay 0 and every ReadData fails.
    for (const auto& format : capture->Description().formats) {
        if (format.fourcc != subtype || format.width != 1920 || format.height != 1080) continue;
        const bool accepted = capture->SetFormat(format) == host::kBusOk;
        width = accepted ? record->width : format.width;
        height = accepted ? record->height : format.height;
        break;
    }
    frameWidth_.store(width);
    frameHeight_.store(height);

    auto callback = std::make_unique<CustomSampleGrabberCallback>();
    CustomSampleGrabberCallback* cb = callback.get();
    // The lambda holds a raw pointer that callback_ owns. CloseDevice detaches the sample callback
    // before it resets callback_.
    capture->SetSampleCallback([cb](std::size_t length) { cb->BufferCB(length); });

    std::lock_guard<std::mutex> cmdLock(cmdMutex_);
    // Same lock order as CloseDevice, which avoids a deadlock between them.
    std::lock_guard<std::mutex> readLock(readMutex_);
    std::lock_guard<std::mutex> linkLock(linkMutex_);
    callback_ = std::move(callback);
    capture_ = std::move(capture);
    record_ = *record;
    streaming_.store(false);
    lostReported_.store(false);
    closing_.store(false);
    open_.store(1);
    MX_LOG("end\n");
    return 0;
}

int DXCtl::CloseDevice() {
    MX_LOG("start \n");
    std::lock_guard<std::mutex> lock(graphMutex_);
    // A read that ends because of this close is not a camera that went.
    closing_.store(true);
    if (capture_) {
        // Stop the stream first, then detach the callback, and only then release what it uses.
        if (streaming_.exchange(false) && capture_->IsConnected()) capture_->Stop();
        // This returns only after a running BufferCB ends, so callback_ can be reset safely below.
        capture_->SetSampleCallback(nullptr);
        capture_->Close();
    }
    // Waiting for these locks lets a SetCmd or ReadData that is already running finish before
    // capture_ is freed.
    std::lock_guard<std::mutex> cmdLock(cmdMutex_);
    std::lock_guard<std::mutex> readLock(readMutex_);
    std::lock_guard<std::mutex> linkLock(linkMutex_);
    capture_.reset();
    callback_.reset();
    frameWidth_.store(0);
    frameHeight_.store(0);
    open_.store(0);
    MX_LOG("end\n");
    return 0;
}

int DXCtl::StartStream() {
    std::lock_guard<std::mutex> lock(graphMutex_);
    if (!capture_) return -1;
    const int rc = capture_->Start();
    if (rc != host::kBusOk) {
        MX_LOG("ERROR: Could not start graph %d\n", rc);
        return -1;
    }
    // streaming_ is set only after a successful start, which is what tells CloseDevice to send
    // Stop.
    streaming_.store(true);
    return 0;
}

int DXCtl::StopStream() {
    std::lock_guard<std::mutex> lock(graphMutex_);
    if (!capture_) return -1;
    // streaming_ is cleared even when Stop fails, so CloseDevice will not send it again.
    streaming_.store(false);
    const int rc = capture_->Stop();
    if (rc != host::kBusOk) {
        MX_LOG("ERROR: Could not stop graph %d\n", rc);
        return -1;
    }
    return 0;
}

int DXCtl::ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    std::lock_guard<std::mutex> lock(readMutex_);
    host::VideoCapture* capture = capture_.get();
    CustomSampleGrabberCallback* callback = callback_.get();
    // The product is taken in 64 bits so it cannot overflow. Zero means no format was chosen or
    // the device was closed.
    if (int64_t{frameWidth_.load()} * frameHeight_.load() == 0 || capture == nullptr || callback == nullptr ||
        buffer == nullptr || size == nullptr) {
        return -1;
    }
    // A sample that arrived since the last read is taken at once; otherwise wait for the next
    // one. The event may still be set for a sample already taken, hence the loop.
    const auto deadline = std::chrono::steady_clock::now() + kReadWait;
    std::size_t sampleSize = 0;
    int rc = capture->TakeSample(buffer, capacity, &sampleSize);
    while (rc == host::kBusClosed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !callback->WaitSample(left)) {
            // The device is reported gone at most once per open, and never while a close is under
            // way.
            if (!capture->IsConnected() && !closing_.load() && !lostReported_.exchange(true))
                MX_LOG("device is gone.\n");
            return -1;
        }
        rc = capture->TakeSample(buffer, capacity, &sampleSize);
    }
    // TakeSample has already dropped a sample that does not fit, so the next read moves on to a
    // newer one.
    if (rc == host::kBusRefused) {
        MX_LOG("sample of %zu bytes does not fit the buffer of %u bytes.\n", sampleSize, capacity);
        return -1;
    }
    if (rc != host::kBusOk) {
        MX_LOG("GetCurrentBuffer error:%d\n", rc);
        return -1;
    }
    *size = static_cast<uint32_t>(sampleSize);
    return 0;
}

int DXCtl::SetCmd(int32_t cmdId, uint8_t* payload, int32_t length, int32_t, int32_t direction) {
    // open_ is read without a lock, and SetConnectStatus can change it, so the check in Exchange
    // on capture_ still matters.
    if (open_.load() != 1) {
        MX_LOG("device is not open.\n");
        return -1;
    }
    // The length is checked against kCommandBlock before locking, which also bounds the hex dump
    // in Exchange.
    if (length < 0 || length > kCommandBlock || (payload == nullptr && length > 0)) {
        MX_LOG("cmdid:%d length:%d does not fit the %d-byte block.\n", cmdId, length, kCommandBlock);
        return -1;
    }
    std::lock_guard<std::mutex> lock(cmdMutex_);
    if (direction != kCmdSet && direction != kCmdGet) {
        MX_LOG("cmdType:%d is invalid.\n", direction);
        return -1;
    }
    return Exchange(cmdId, payload, length, direction);
}

int DXCtl::Exchange(int32_t cmdId, uint8_t* payload, int32_t length, int32_t direction) {
    // This runs under cmdMutex_, which CloseDevice takes before resetting capture_, so capture_
    // cannot be freed mid-exchange.
    if (!capture_) {
        MX_LOG("Camera is not opend! pVideoInputFilter:%d , bOpen:%d\n", 0, int{open_.load()});
        return -1;
    }
    const auto& units = capture_->Description().extensionUnits;
    if (units.empty()) {
        MX_LOG("cmdid:%d the device has no extension unit.\n", cmdId);
        return -1;
    }
    const auto selector = static_cast<uint32_t>(cmdId);
    int result = 0;
    // Every unit gets the same request. A failed unit sets result to -1 but the loop goes on, so a
    // get leaves payload holding the last successful unit's answer.
    for (const uint8_t unit : units) {
        uint8_t block[host::bus::kBlockSize] = {};
        int rc = 0;
        if (direction == kCmdGet) {
            uint32_t answer = 0;
            rc = capture_->ExtensionUnitProbe(unit, selector, &answer);
            // A probe answer of zero returns -2 at once, skipping the remaining units and the
            // final log line.
            if (rc == host::kBusOk && answer == 0) {
                MX_LOG(" %d  NG 0\n", cmdId);
                return -2;
            }
            if (rc == host::kBusOk) rc = capture_->ExtensionUnitGet(unit, selector, block);
            if (rc == host::kBusOk) {
                // The copy is bounded by the caller's length, the probe's answer and the block.
                // For example, length 10 and answer 6 copy 6 bytes and leave the rest of payload
                // untouched.
                const auto n = std::min<std::size_t>({std::size_t(length), answer, sizeof block});
                std::memcpy(payload, block, n);
            }
        } else {
            // The block starts zeroed, so its bytes past length are sent as zeros.
            if (length > 0) std::memcpy(block, payload, std::size_t(length));
            rc = capture_->ExtensionUnitSet(unit, selector, block);
        }
        if (rc != host::kBusOk) {
            MX_LOG("KsProperty Error hr:%d errorCode:%d\n", rc, cmdId);
            result = -1;
        }
    }
    // The buffer holds three characters per byte of kCommandBlock plus a terminator.
    char dump[3 * kCommandBlock + 1];
    LogCustom::hexDump(payload, std::size_t(length), dump);
    MX_LOG("%s cmdid:%d %s lenth:%d buf:%s\n", result == 0 ? "OK" : "NG", cmdId,
           direction != kCmdSet ? "GET" : "SET", length, dump);
    return result;
}

LinkState DXCtl::StreamLink() const {
    std::lock_guard<std::mutex> lock(linkMutex_);
    // Unknown while no device is open, as opposed to Down, which means the camera's end closed.
    if (!capture_) return LinkState::Unknown;
    return capture_->IsConnected() ? LinkState::Up : LinkState::Down;
}

int DXCtl::SetConnectStatus(uint8_t status) {
    MX_LOG("isConnect:%d\n", status);
    // Only the flag changes: the capture is neither opened nor closed, and SetCmd follows the
    // flag.
    open_.store(status != 0 ? 1 : 0);
    return 0;
}
