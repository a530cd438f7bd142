/*
 * Wraps one BusConnection to a video interface on the bus. Open connects and reads the device's
 * description; after that, SetFormat, Start, Stop and the extension-unit calls are each a single
 * request on that connection. Sample messages reach OnMessage on the connection's reader thread
 * and are swapped into a ring of kSlots buffers under sampleMutex_. CopyCurrentSample reads the
 * newest slot, and TakeSample consumes the oldest unread one. The callback runs under
 * callbackMutex_ only after the ring is updated, so SetSampleCallback blocks until a running call
 * ends.
 */
#include "VideoCapture.h"

#include <algorithm>
#include <cstring>

#include "UsbBus.h"

namespace host {

VideoCapture::VideoCapture(std::string busFolder) : busFolder_(resolveBusFolder(busFolder)) {}

VideoCapture::~VideoCapture() {
    Close();
}

std::vector<std::string> VideoCapture::Enumerate(const std::string& busFolder) {
    std::vector<std::string> paths;
    // listBus already sorts the names, so the filtered list keeps that order.
    for (const auto& name : listBus(resolveBusFolder(busFolder))) {
        if (usbInterfaceOf(name) == UsbInterface::Video) paths.push_back(name);
    }
    return paths;
}

int VideoCapture::Open(const std::string& devicePath) {
    // Closing first means a reopened object never keeps the previous connection or message
    // handler.
    Close();
    // Names that cannot be a bus entry are refused as kBusClosed without touching a socket.
    if (!isBusEntryName(devicePath)) return kBusClosed;
    int rc = connection_.Connect(busFolder_, devicePath);
    if (rc != kBusOk) return rc;
    std::vector<uint8_t> reply;
    rc = connection_.Request(bus::kDescribe, {}, &reply, kDefaultRequestTimeout);
    bus::Description description;
    // The reply is decoded only when the request succeeded, and a reply that fails to decode
    // counts as kBusBadReply.
    if (rc == kBusOk && !bus::decodeDescription(reply.data(), reply.size(), &description)) rc = kBusBadReply;
    // On failure the connection is closed, and description_ and devicePath_ keep whatever an
    // earlier open left in them.
    if (rc != kBusOk) {
        connection_.Close();
        return rc;
    }
    description_ = std::move(description);
    devicePath_ = devicePath;
    {
        // The ring is reset before the handler is installed, so a sample from a previously opened
        // device is never reported.
        std::lock_guard<std::mutex> lock(sampleMutex_);
        hasSample_ = false;
        unread_ = 0;
    }
    connection_.SetMessageHandler(
        [this](uint8_t kind, uint32_t, std::vector<uint8_t>& payload) { OnMessage(kind, payload); });
    return kBusOk;
}

int VideoCapture::SetFormat(const bus::MediaFormat& format) {
    return connection_.Request(bus::kSetFormat, bus::encodeFormat(format), nullptr, kDefaultRequestTimeout);
}

int VideoCapture::Start() {
    return connection_.Request(bus::kStreamStart, {}, nullptr, kDefaultRequestTimeout);
}

int VideoCapture::Stop() {
    return connection_.Request(bus::kStreamStop, {}, nullptr, kDefaultRequestTimeout);
}

void VideoCapture::SetSampleCallback(SampleCallback callback) {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_ = std::move(callback);
}

void VideoCapture::OnMessage(uint8_t kind, std::vector<uint8_t>& payload) {
    if (kind != bus::kSample) return;
    const std::size_t length = payload.size();
    {
        // Take the sample without copying; the slot's old buffer is reused for the next message.
        std::lock_guard<std::mutex> lock(sampleMutex_);
        // The first sample after a reset lands in slot 0, and the ones after it in slots 1, 2, 3,
        // then 0 again (kSlots is 4).
        newest_ = hasSample_ ? (newest_ + 1) % kSlots : 0;
        // The swap hands the slot's old buffer back to the connection through payload, so no bytes
        // are copied.
        samples_[newest_].swap(payload);
        hasSample_ = true;
        // unread_ is capped at kUnreadSamples: a fourth unread sample pushes the oldest out of
        // reach of TakeSample.
        unread_ = std::min(unread_ + 1, kUnreadSamples);
    }
    // sampleMutex_ is already released here, so a callback that calls CopyCurrentSample or
    // TakeSample does not deadlock.
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (callback_) callback_(length);
}

int VideoCapture::CopyCurrentSample(uint8_t* out, std::size_t capacity, std::size_t* size) const {
    std::lock_guard<std::mutex> lock(sampleMutex_);
    if (!hasSample_) return kBusClosed;
    const std::vector<uint8_t>& current = samples_[newest_];
    if (size != nullptr) *size = current.size();
    // size is reported even on a refusal, so a caller can retry with a larger buffer.
    if (current.size() > capacity || (out == nullptr && !current.empty())) return kBusRefused;
    if (!current.empty()) std::memcpy(out, current.data(), current.size());
    return kBusOk;
}

int VideoCapture::TakeSample(uint8_t* out, std::size_t capacity, std::size_t* size) {
    std::lock_guard<std::mutex> lock(sampleMutex_);
    if (unread_ == 0) return kBusClosed;
    // The oldest unread slot is counted back from newest_; for example, newest_ 2 and unread_ 3
    // give (2+4+1-3)%4 = 0. Adding kSlots keeps the unsigned value from wrapping below zero.
    const std::vector<uint8_t>& oldest = samples_[(newest_ + kSlots + 1 - unread_) % kSlots];
    // unread_ is decremented before the capacity check, so a sample that does not fit is dropped
    // rather than kept.
    --unread_;
    if (size != nullptr) *size = oldest.size();
    if (oldest.size() > capacity || (out == nullptr && !oldest.empty())) return kBusRefused;
    if (!oldest.empty()) std::memcpy(out, oldest.data(), oldest.size());
    return kBusOk;
}

std::size_t VideoCapture::CurrentSampleSize() const {
    std::lock_guard<std::mutex> lock(sampleMutex_);
    return hasSample_ ? samples_[newest_].size() : 0;
}

int VideoCapture::ExtensionUnitProbe(uint8_t unit, uint32_t selector, uint32_t* size) {
    std::vector<uint8_t> reply;
    const int rc = connection_.Request(bus::kXuGetLength, bus::encodeXuRequest({unit, selector}), &reply,
                                       commandTimeout_.load());
    if (rc != kBusOk) return rc;
    // The answer is the first 4 bytes, read with bus::get32, and a shorter reply counts as
    // kBusBadReply.
    if (reply.size() < 4) return kBusBadReply;
    if (size != nullptr) *size = bus::get32(reply.data());
    return kBusOk;
}

int VideoCapture::ExtensionUnitSet(uint8_t unit, uint32_t selector, const uint8_t block[bus::kBlockSize]) {
    return connection_.Request(bus::kXuSet, bus::encodeXuRequest({unit, selector}, block), nullptr,
                               commandTimeout_.load());
}

int VideoCapture::ExtensionUnitGet(uint8_t unit, uint32_t selector, uint8_t block[bus::kBlockSize]) {
    std::vector<uint8_t> reply;
    const int rc =
        connection_.Request(bus::kXuGet, bus::encodeXuRequest({unit, selector}), &reply, commandTimeout_.load());
    if (rc != kBusOk) return rc;
    // Only a reply of exactly kBlockSize bytes is accepted, so the copy fills the caller's block
    // exactly.
    if (reply.size() != bus::kBlockSize) return kBusBadReply;
    std::copy(reply.begin(), reply.end(), block);
    return kBusOk;
}

void VideoCapture::Close() {
    // The handler is cleared before the connection closes, so OnMessage is not entered for this
    // capture afterwards.
    connection_.SetMessageHandler(nullptr);
    connection_.Close();
}

}  // namespace host
