/*
 * Serves one host link on its own thread. The loop waits for a request, answers it with a reply
 * that echoes the request's tag, and sends a due sample taken from a SampleProducer. While
 * streaming, the wait shrinks to the time left before the next frame. The producer is created at
 * the first stream start and kept across stops. Any failure to read, serve or send ends the loop;
 * the producer is then joined and Finished turns true so the owner can reap the connection. Fault
 * settings are read at each use, so changes take effect at once.
 */
#include "UsbConnection.h"

#include <sys/socket.h>

#include <algorithm>

#include "UsbFaults.h"
#include "model/CameraModel.h"
#include "model/StreamSource.h"

namespace vcam {

namespace bus = host::bus;

namespace {
constexpr auto kSlice = std::chrono::milliseconds(50);
// Used as the idle limit for reading each incoming message.
constexpr auto kMessageIdle = std::chrono::milliseconds(2000);
// A host that takes no data for this long is dropped.
constexpr auto kWriteIdle = std::chrono::milliseconds(2000);
constexpr uint8_t kDepthKind = 0x21;
}  // namespace

UsbConnection::UsbConnection(host::UniqueFd fd, UsbConnectionOwner& owner, CameraModel& model,
                             StreamSource& source, const UsbFaults& faults)
    : StoppableThread("UsbConnection"),
      fd_(std::move(fd)),
      owner_(owner),
      model_(model),
      source_(source),
      faults_(faults) {}

UsbConnection::~UsbConnection() {
    // The shutdown wakes any blocked read or write, so the join does not wait out the 2 s idle
    // limits.
    Shutdown();
    StopAndJoin();
}

void UsbConnection::Shutdown() {
    ::shutdown(fd_.get(), SHUT_RDWR);
}

void UsbConnection::Run() {
    std::vector<uint8_t> payload;
    auto running = [this] { return isRunning(); };
    while (isRunning()) {
        auto wait = kSlice;
        if (streaming_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                nextFrame_ - std::chrono::steady_clock::now());
            // Example: a frame due in 20 ms caps the wait at 20 ms; an overdue frame makes it 0,
            // so the check returns at once.
            wait = std::clamp(left, std::chrono::milliseconds(0), kSlice);
        }
        if (host::waitReadable(fd_.get(), wait)) {
            bus::Head head;
            if (host::readMessage(fd_.get(), &head, &payload, kMessageIdle, kMessageIdle, running) !=
                    host::IoResult::Ok ||
                !Serve(head, payload)) {
                break;
            }
        }
        // Checked after every wait and every request, so a host sending steady requests still
        // receives frames on time.
        if (streaming_ && std::chrono::steady_clock::now() >= nextFrame_ && !SendDueSample()) break;
    }
    // Finished turns true only after the producer's thread is joined.
    producer_.reset();  // stops and joins the producer
    finished_.store(true);
}

void UsbConnection::StartStream() {
    if (streaming_) return;
    if (!producer_) {
        // Created once per connection, so its ring buffers are allocated once however often the
        // host restarts the stream.
        producer_ = std::make_unique<SampleProducer>(model_, source_, owner_.SourceMutex(), kBufferCapacity);
        producer_->Start();
    }
    // Numbering continues after the last frame taken: if that was 41, the new run starts at 42.
    producer_->Begin(frameNumber_ + 1);
    streaming_ = true;
    // The first sample is due at once.
    nextFrame_ = std::chrono::steady_clock::now();
}

void UsbConnection::StopStream() {
    if (!streaming_) return;
    producer_->End();
    streaming_ = false;
}

bool UsbConnection::SendDueSample() {
    SampleProducer::Sample sample;
    // Not ready yet: the send waits, and requests are served meanwhile.
    if (!producer_->Take(&sample, kSlice)) return true;
    frameNumber_ = sample.frameNumber;
    const bool ok = SendSample(sample);
    producer_->Release();
    if (!ok) return false;
    const auto now = std::chrono::steady_clock::now();
    // Frames keep a steady pace, but when sending falls behind the schedule restarts from now.
    // Example: with a 33 ms period, a frame due at 100 ms and sent at 150 ms makes 133 < 150, so
    // the next frame is due at 183 ms.
    nextFrame_ += owner_.FramePeriod();
    if (nextFrame_ < now) nextFrame_ = now + owner_.FramePeriod();
    return true;
}

bool UsbConnection::Send(uint8_t kind, uint32_t tag, const uint8_t* parts[], const std::size_t sizes[],
                         int count) {
    // The head's length is the sum of all parts, which follow the head back to back as one
    // message.
    std::size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += sizes[i];
    uint8_t head[bus::kHeadSize];
    bus::encodeHead(bus::Head{kind, tag, static_cast<uint32_t>(total)}, head);
    // Each write gives up after 2 s without progress, which drops a host that has stopped reading.
    if (host::writeFully(fd_.get(), head, sizeof head, kWriteIdle) != host::IoResult::Ok) return false;
    for (int i = 0; i < count; ++i) {
        if (host::writeFully(fd_.get(), parts[i], sizes[i], kWriteIdle) != host::IoResult::Ok) return false;
    }
    return true;
}

bool UsbConnection::Reply(const bus::Head& head, int32_t status, const uint8_t* data, std::size_t size) {
    const auto reply = bus::encodeReply(status, data, size);
    const uint8_t* parts[] = {reply.data()};
    const std::size_t sizes[] = {reply.size()};
    // The reply kind is the request kind with the reply bit set, and the tag is echoed so the host
    // can match the reply to its request.
    return Send(static_cast<uint8_t>(head.kind | bus::kReplyBit), head.tag, parts, sizes, 1);
}

bool UsbConnection::Serve(const bus::Head& head, const std::vector<uint8_t>& payload) {
    // Kinds at or above the reply bit are replies, not requests.
    if (head.kind >= bus::kReplyBit) return true;  // not a request: ignored
    // Logged before the fault checks, so muted and refused commands also appear in the journal.
    owner_.OnRequest(head.kind);
    const bool command =
        head.kind == bus::kXuSet || head.kind == bus::kXuGetLength || head.kind == bus::kXuGet;
    // Muted commands get no reply at all, yet the link stays up.
    if (command && faults_.muteCommands.load()) return true;
    if (command && faults_.refuseCommands.load()) return Reply(head, bus::kStatusRefused);

    switch (head.kind) {
        case bus::kDescribe: {
            const auto description = bus::encodeDescription(owner_.Describe());
            return Reply(head, bus::kStatusOk, description.data(), description.size());
        }
        case bus::kSetFormat: {
            bus::MediaFormat format;
            const auto& formats = owner_.Describe().formats;
            const bool known =
                bus::decodeFormat(payload.data(), payload.size(), &format) &&
                std::any_of(formats.begin(), formats.end(), [&](const bus::MediaFormat& f) {
                    return f.fourcc == format.fourcc && f.width == format.width && f.height == format.height;
                });
            // A format counts as known when its fourcc and size match a described format; the
            // frame rate is not compared.
            return Reply(head, known ? bus::kStatusOk : bus::kStatusRefused);
        }
        case bus::kStreamStart:
            StartStream();
            return Reply(head, bus::kStatusOk);
        case bus::kStreamStop:
            StopStream();
            return Reply(head, bus::kStatusOk);
        case bus::kXuSet: {
            bus::XuRequest request;
            CommandBlock block{};
            if (!bus::decodeXuRequest(payload.data(), payload.size(), &request, block.data()) ||
                request.unit != owner_.ExtensionUnit()) {
                return Reply(head, bus::kStatusRefused);
            }
            return Reply(head, model_.Write(request.selector, block) ? bus::kStatusOk : bus::kStatusRefused);
        }
        case bus::kXuGetLength: {
            bus::XuRequest request;
            if (!bus::decodeXuRequest(payload.data(), payload.size(), &request) ||
                request.unit != owner_.ExtensionUnit() || !model_.KnowsGroup(request.selector)) {
                return Reply(head, bus::kStatusRefused);
            }
            uint8_t length[4] = {};
            // The zero-length fault leaves all four bytes 0.
            if (!faults_.zeroLengthProbe.load()) length[0] = uint8_t(kCommandBlock);
            return Reply(head, bus::kStatusOk, length, sizeof length);
        }
        case bus::kXuGet: {
            bus::XuRequest request;
            CommandBlock block{};
            if (!bus::decodeXuRequest(payload.data(), payload.size(), &request) ||
                request.unit != owner_.ExtensionUnit() || !model_.Read(request.selector, block)) {
                return Reply(head, bus::kStatusRefused);
            }
            return Reply(head, bus::kStatusOk, block.data(), block.size());
        }
        default:
            return Reply(head, bus::kStatusRefused);
    }
}

bool UsbConnection::SendSample(const SampleProducer::Sample& sample) {
    const std::size_t length = sample.length;
    // An empty sample sends nothing and is not counted, but the frame still advances the schedule.
    if (length == 0) return true;  // nothing this frame

    const uint32_t oversize = faults_.oversizeBlockBytes.load();
    // The oversize fault appends a second depth-block head declaring oversize bytes, followed by
    // that many fill bytes.
    uint8_t blockHead[5] = {kDepthKind, uint8_t(oversize), uint8_t(oversize >> 8), uint8_t(oversize >> 16),
                            0};
    // The fill buffer is reused across samples and rebuilt only when the size changes.
    if (oversize != 0 && oversize_.size() != oversize) oversize_.assign(oversize, 0x5A);
    const uint8_t* parts[] = {sample.data, blockHead, oversize_.data()};
    const std::size_t sizes[] = {length, sizeof blockHead, oversize};
    // A sample too big for one bus message is skipped, and returning true keeps the link up.
    if (length + (oversize != 0 ? sizeof blockHead + oversize : 0) > bus::kMaxPayload) return true;
    source_.handedOver(sample.frameNumber);
    // Only the sample part is sent unless the oversize fault is on, in which case the extra head
    // and fill go as well.
    if (!Send(bus::kSample, sample.frameNumber, parts, sizes, oversize != 0 ? 3 : 1)) return false;
    samples_.fetch_add(1);
    // The owner can return false here after the unplug fault, which ends this link.
    return owner_.OnSampleSent();
}

}  // namespace vcam
