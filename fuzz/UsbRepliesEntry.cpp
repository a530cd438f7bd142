#include <algorithm>
#include <mutex>
#include <vector>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "VideoPeer.h"
#include "host/BusMessage.h"
#include "host/VideoCapture.h"

namespace morvexfuzz {

namespace bus = host::bus;

namespace {

// What the host's end of the link makes of the bytes the camera writes, message by message, as its
// reader takes them: the framing, the reply to the request it waits for, the samples it keeps. A
// request the host would be left waiting for ends the link instead, so that no input waits out a
// time-out.
class HostView {
public:
    void expect(const bus::Head& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Samples reach the host's capture from the second request on: it takes them once the
        // description was read.
        capturing_ = requests_++ > 0;
        waitingTag_ = request.tag;
        waitingKind_ = static_cast<uint8_t>(request.kind | bus::kReplyBit);
        describing_ = request.kind == bus::kDescribe;
        answered_ = false;
    }
    void feed(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        std::size_t at = 0;
        while (!broken_ && pending_.size() - at >= bus::kHeadSize) {
            bus::Head head;
            if (!bus::decodeHead(pending_.data() + at, &head)) {
                broken_ = true;
                break;
            }
            if (pending_.size() - at - bus::kHeadSize < head.length) break;
            take(head, pending_.data() + at + bus::kHeadSize);
            at += bus::kHeadSize + head.length;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // The host is left waiting: the link must end.
    bool stuck() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return broken_ || !answered_;
    }
    // Samples the host holds for certain now, since the last call.
    std::size_t newSamples() {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t n = delivered_ - taken_;
        taken_ = delivered_;
        return n;
    }
    bool sent(std::size_t sampleLength) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(lengths_.begin(), lengths_.end(), sampleLength) != lengths_.end();
    }
    // Whether the host chose a stream format, so that it reads samples.
    bool streamFormat() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return streamFormat_;
    }

private:
    void take(const bus::Head& head, const uint8_t* body) {
        if (head.kind >= bus::kSample) {
            if (head.kind != bus::kSample) return;
            lengths_.push_back(head.length);
            if (capturing_) ++capturedSamples_;
            return;
        }
        if (answered_ || head.tag != waitingTag_ || head.kind != waitingKind_) return;
        answered_ = true;
        // Every sample before the reply was taken before the request returned.
        delivered_ = capturedSamples_;
        bus::Description d;
        if (describing_ && head.length >= 4 && bus::get32(body) == uint32_t(bus::kStatusOk) &&
            bus::decodeDescription(body + 4, head.length - 4, &d)) {
            streamFormat_ = std::any_of(d.formats.begin(), d.formats.end(), [](const bus::MediaFormat& f) {
                return f.fourcc == bus::kFourccMjpg && f.width == 1920 && f.height == 1080;
            });
        }
    }

    mutable std::mutex mutex_;
    std::vector<uint8_t> pending_;
    bool broken_ = false;
    std::size_t requests_ = 0;
    bool capturing_ = false;
    bool describing_ = false;
    uint32_t waitingTag_ = 0;
    uint8_t waitingKind_ = 0;
    bool answered_ = false;
    bool streamFormat_ = false;
    std::vector<std::size_t> lengths_;
    std::size_t capturedSamples_ = 0;
    std::size_t delivered_ = 0;
    std::size_t taken_ = 0;
};

}  // namespace

// The camera's side of the video link: for each request, counted pieces of the input, each a kind
// byte and a body, until one answers it. Kind 0 (mod 4): the reply to the request with the body as
// its payload (status, then what it carries); 1: a sample; 2: a reply with the tag of the request
// before (a late answer); 3: the body as raw bytes on the link. A request the pieces leave
// unanswered, or a link whose framing broke, ends the link. The host opens the camera, starts the
// stream and sends a few commands; each sample it holds is read whole.
int usbReplies(const uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;
    TempFolder folder;
    if (folder.path().empty()) return 0;
    Pieces pieces(data, size);
    HostView view;
    uint32_t sampleTag = 0;
    VideoPeer peer(folder.path(), [&](const bus::Head& request, const std::vector<uint8_t>&) {
        view.expect(request);
        VideoPeer::Answer answer;
        const uint8_t* piece = nullptr;
        std::size_t length = 0;
        while (pieces.counted(&piece, &length)) {
            const uint8_t how = length > 0 ? piece[0] % 4 : 3;
            const std::vector<uint8_t> body(piece + (length > 0 ? 1 : 0), piece + length);
            const uint8_t reply = static_cast<uint8_t>(request.kind | bus::kReplyBit);
            std::vector<uint8_t> bytes;
            switch (how) {
                case 0:
                    bytes = bus::encodeMessage(reply, request.tag, body);
                    break;
                case 1:
                    bytes = bus::encodeMessage(bus::kSample, ++sampleTag, body);
                    break;
                case 2:
                    bytes = bus::encodeMessage(reply, request.tag - 1, body);
                    break;
                default:
                    bytes = body;
                    break;
            }
            view.feed(bytes);
            answer.bytes.insert(answer.bytes.end(), bytes.begin(), bytes.end());
            if (how == 0) break;
        }
        answer.end = view.stuck();
        return answer;
    });
    if (!peer.listening()) return 0;
    std::vector<uint8_t> sample(size + 64);
    driveVideoHost(folder.path(), peer.devicePath(), [&](IO& transport) {
        const std::size_t held = std::min(view.newSamples(), host::VideoCapture::kUnreadSamples);
        for (std::size_t i = 0; i < held; ++i) {
            uint32_t length = 0;
            const int rc = transport.ReadData(sample.data(), uint32_t(sample.size()), &length);
            check(rc == 0 || !view.streamFormat(), "a sample the host holds is read");
            if (rc == 0) check(view.sent(length), "a sample read whole, as the camera sent it");
        }
    });
    return 0;
}

}  // namespace morvexfuzz
