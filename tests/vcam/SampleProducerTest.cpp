// The camera renders samples ahead of their send time: these tests watch the wire of one or two
// raw hosts while the source is slow, blocked, stopped and restarted, or the camera detaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/BusMessage.h"
#include "host/BusSocket.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

namespace {

namespace bus = host::bus;
using std::chrono::milliseconds;

// A source of small samples: the frame number (u32), the sync byte and the depth range of the
// settings. It can sleep in every render and hold one frame at a gate until opened.
class ProbeSource : public vcam::StreamSource {
public:
    explicit ProbeSource(milliseconds renderTime = milliseconds(0)) : renderTime_(renderTime) {}

    std::size_t nextBuffer(uint8_t* out, std::size_t capacity, uint32_t frameNumber,
                           const vcam::StreamSettings& settings) override {
        const int inside = inside_.fetch_add(1) + 1;
        int seen = maxInside_.load();
        while (inside > seen && !maxInside_.compare_exchange_weak(seen, inside)) {
        }
        if (renderTime_.count() > 0) std::this_thread::sleep_for(renderTime_);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            rendered_.push_back(frameNumber);
            if (settings.streamStart) starts_.push_back(frameNumber);
            if (frameNumber == gateFrame_) {
                atGate_ = true;
                gateChanged_.notify_all();
                gateChanged_.wait_for(lock, std::chrono::seconds(5), [this] { return gateOpen_; });
                atGate_ = false;
            }
        }
        inside_.fetch_sub(1);
        if (capacity < 6) return 0;
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(frameNumber >> (8 * i));
        out[4] = settings.syncByte;
        out[5] = uint8_t(settings.depthRange);
        return 6;
    }

    void handedOver(uint32_t frameNumber) override {
        std::lock_guard<std::mutex> lock(mutex_);
        handed_.push_back(frameNumber);
    }

    void closeGateAt(uint32_t frameNumber) {
        std::lock_guard<std::mutex> lock(mutex_);
        gateFrame_ = frameNumber;
        gateOpen_ = false;
    }
    void openGate() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            gateOpen_ = true;
        }
        gateChanged_.notify_all();
    }
    bool waitingAtGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        return atGate_;
    }
    std::vector<uint32_t> handed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handed_;
    }
    // The frames rendered as the first of a stream.
    std::vector<uint32_t> starts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return starts_;
    }
    std::size_t renderCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return rendered_.size();
    }
    int maxInside() const { return maxInside_.load(); }

private:
    const milliseconds renderTime_;
    std::atomic<int> inside_{0};
    std::atomic<int> maxInside_{0};
    std::mutex mutex_;
    std::condition_variable gateChanged_;
    uint32_t gateFrame_ = 0;
    bool gateOpen_ = true;
    bool atGate_ = false;
    std::vector<uint32_t> rendered_;
    std::vector<uint32_t> handed_;
    std::vector<uint32_t> starts_;
};

struct Sample {
    uint32_t tag = 0;
    uint32_t frame = 0;  // as the source wrote it
    uint8_t sync = 0;
    uint8_t range = 0;
};

// A host speaking the bus messages directly, so that the tag of every sample is seen.
class RawHost {
public:
    RawHost(const std::string& folder, const std::string& path) : fd_(host::connectBusSocket(folder, path)) {}
    bool connected() const { return fd_.valid(); }
    void close() { fd_.reset(); }

    // Sends one request and waits for its reply; samples that come first are kept.
    int32_t Request(uint8_t kind, const std::vector<uint8_t>& payload = {}) {
        const uint32_t tag = ++tag_;
        const auto message = bus::encodeMessage(kind, tag, payload);
        if (host::writeFully(fd_.get(), message.data(), message.size(), milliseconds(2000)) !=
            host::IoResult::Ok)
            return -100;
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
        while (std::chrono::steady_clock::now() < deadline) {
            bus::Head head;
            if (Read(&head, milliseconds(50)) != host::IoResult::Ok) continue;
            if (head.kind == (kind | bus::kReplyBit) && head.tag == tag && payload_.size() >= 4)
                return int32_t(payload_[0] | payload_[1] << 8 | payload_[2] << 16 |
                               uint32_t(payload_[3]) << 24);
        }
        return -101;
    }

    // The next sample within the time-out.
    bool NextSample(Sample* sample, milliseconds timeout = milliseconds(3000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (samples_.empty()) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            bus::Head head;
            const auto rc = Read(&head, left);
            if (rc == host::IoResult::Closed || rc == host::IoResult::Error) return false;
        }
        *sample = samples_.front();
        samples_.pop_front();
        return true;
    }

    // True once the device closed the link.
    bool Ended(milliseconds timeout = milliseconds(3000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            bus::Head head;
            const auto rc = Read(&head, milliseconds(50));
            if (rc == host::IoResult::Closed || rc == host::IoResult::Error) return true;
        }
        return false;
    }

    std::size_t pendingSamples() const { return samples_.size(); }

private:
    host::IoResult Read(bus::Head* head, milliseconds wait) {
        if (!host::waitReadable(fd_.get(), wait)) return host::IoResult::Timeout;
        uint8_t bytes[bus::kHeadSize];
        auto rc = host::readFully(fd_.get(), bytes, sizeof bytes, milliseconds(2000));
        if (rc != host::IoResult::Ok) return rc;
        if (!bus::decodeHead(bytes, head)) return host::IoResult::Error;
        payload_.resize(head->length);
        rc = host::readFully(fd_.get(), payload_.data(), payload_.size(), milliseconds(2000));
        if (rc == host::IoResult::Ok && head->kind == bus::kSample && payload_.size() == 6) {
            Sample s;
            s.tag = head->tag;
            s.frame =
                uint32_t(payload_[0] | payload_[1] << 8 | payload_[2] << 16 | uint32_t(payload_[3]) << 24);
            s.sync = payload_[4];
            s.range = payload_[5];
            samples_.push_back(s);
        }
        return rc;
    }

    host::UniqueFd fd_;
    uint32_t tag_ = 0;
    std::vector<uint8_t> payload_;
    std::deque<Sample> samples_;
};

// Reads count samples and checks that they continue from first without gap or repeat.
void expectConsecutive(RawHost& host, uint32_t first, int count, ProbeSource* source = nullptr) {
    for (int i = 0; i < count; ++i) {
        Sample s;
        ASSERT_TRUE(host.NextSample(&s)) << "sample " << i;
        const uint32_t expected = first + uint32_t(i);
        ASSERT_EQ(s.tag, expected);
        EXPECT_EQ(s.frame, expected);
        EXPECT_EQ(s.sync, uint8_t(expected));
        if (source != nullptr) {
            // Handed over before its bytes went out.
            const auto handed = source->handed();
            EXPECT_NE(std::find(handed.begin(), handed.end(), expected), handed.end());
        }
    }
}

class SampleProducerTest : public ::testing::Test {
protected:
    // A camera at fps whose source takes renderTime per sample.
    ProbeSource& Attach(milliseconds renderTime, double fps) {
        source_ = std::make_unique<ProbeSource>(renderTime);
        camera_ = std::make_unique<vcam::VirtualUsbCamera>(bus_.path(), VEXA_N, "SP-1", fps, source_.get());
        EXPECT_EQ(camera_->attachResult, 0);
        return *source_;
    }
    std::unique_ptr<RawHost> Connect() {
        auto host = std::make_unique<RawHost>(bus_.path(), camera_->device.DevicePath());
        EXPECT_TRUE(host->connected());
        return host;
    }

    TempBus bus_;
    std::unique_ptr<ProbeSource> source_;  // outlives the camera
    std::unique_ptr<vcam::VirtualUsbCamera> camera_;
};

TEST_F(SampleProducerTest, SamplesStayConsecutiveWhileTheSourceIsSlow) {
    ProbeSource& source = Attach(milliseconds(6), 100.0);
    auto host = Connect();
    ASSERT_EQ(host->Request(bus::kStreamStart), bus::kStatusOk);
    expectConsecutive(*host, 1, 40, &source);
    const auto handed = source.handed();
    ASSERT_GE(handed.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(handed[i], i + 1);
}

TEST_F(SampleProducerTest, ALateSampleIsWaitedForWhileRequestsAreStillAnswered) {
    ProbeSource& source = Attach(milliseconds(0), 100.0);
    source.closeGateAt(3);
    auto host = Connect();
    ASSERT_EQ(host->Request(bus::kStreamStart), bus::kStatusOk);
    expectConsecutive(*host, 1, 2);
    ASSERT_TRUE(eventually([&] { return source.waitingAtGate(); }));

    // The source is busy with frame 3: the host is still answered, and nothing else is sent.
    EXPECT_EQ(host->Request(bus::kDescribe), bus::kStatusOk);
    Sample s;
    EXPECT_FALSE(host->NextSample(&s, milliseconds(100)));

    source.openGate();
    expectConsecutive(*host, 3, 5);
}

TEST_F(SampleProducerTest, StopDropsWhatWasRenderedAndStartBeginsAfresh) {
    Attach(milliseconds(0), 100.0);
    camera_->model.Update([](vcam::CameraState& s) { s.depthRange = 1; });
    auto host = Connect();
    ASSERT_EQ(host->Request(bus::kStreamStart), bus::kStatusOk);
    expectConsecutive(*host, 1, 5);
    ASSERT_EQ(host->Request(bus::kStreamStop), bus::kStatusOk);
    // Samples written before the stop's reply are still in the link.
    uint32_t last = 5;
    Sample s;
    while (host->pendingSamples() > 0 && host->NextSample(&s)) {
        EXPECT_EQ(s.tag, last + 1);
        last = s.tag;
    }
    EXPECT_FALSE(host->NextSample(&s, milliseconds(100)));  // stopped

    // Samples rendered ahead before the stop carry range 1; the new run is rendered now.
    camera_->model.Update([](vcam::CameraState& st) { st.depthRange = 4; });
    ASSERT_EQ(host->Request(bus::kStreamStart), bus::kStatusOk);
    ASSERT_TRUE(host->NextSample(&s));
    EXPECT_EQ(s.tag, last + 1);
    EXPECT_EQ(s.sync, uint8_t(last + 1));
    EXPECT_EQ(int{s.range}, 4);
    expectConsecutive(*host, last + 2, 5);
    // Each run's first frame is rendered as the start of a stream (an H.264 keyframe).
    EXPECT_EQ(source_->starts(), (std::vector<uint32_t>{1, last + 1}));
}

TEST_F(SampleProducerTest, TwoStreamingHostsNumberTheirOwnSamplesAndRenderOneAtATime) {
    ProbeSource& source = Attach(milliseconds(2), 100.0);
    auto first = Connect();
    auto second = Connect();
    ASSERT_EQ(first->Request(bus::kStreamStart), bus::kStatusOk);
    ASSERT_EQ(second->Request(bus::kStreamStart), bus::kStatusOk);
    std::thread reader([&] { expectConsecutive(*first, 1, 20); });
    expectConsecutive(*second, 1, 20);
    reader.join();
    EXPECT_EQ(source.maxInside(), 1);
}

TEST_F(SampleProducerTest, DetachWhileRenderingEndsEveryLink) {
    ProbeSource& source = Attach(milliseconds(20), 200.0);
    auto streaming = Connect();
    auto idle = Connect();
    ASSERT_EQ(streaming->Request(bus::kStreamStart), bus::kStatusOk);
    expectConsecutive(*streaming, 1, 3);
    camera_.reset();  // the producer may be inside the source now
    EXPECT_TRUE(streaming->Ended());
    EXPECT_TRUE(idle->Ended());
    const std::size_t rendered = source.renderCount();
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(source.renderCount(), rendered);  // nothing renders after the detach
}

TEST_F(SampleProducerTest, AHostLeavingWhileStreamingEndsItsConnection) {
    Attach(milliseconds(5), 200.0);
    auto host = Connect();
    ASSERT_EQ(host->Request(bus::kStreamStart), bus::kStatusOk);
    expectConsecutive(*host, 1, 3);
    host->close();
    EXPECT_TRUE(eventually([&] { return camera_->device.ConnectionCount() == 0; }));
    // The device still serves a new host.
    auto next = Connect();
    ASSERT_EQ(next->Request(bus::kStreamStart), bus::kStatusOk);
    expectConsecutive(*next, 1, 3);
}

}  // namespace
