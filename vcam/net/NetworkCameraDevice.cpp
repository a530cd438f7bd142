/*
 * Runs the camera's network side on loopback: an announcer thread broadcasts a 64-byte datagram
 * every announce period, and one session thread per responder serves a command channel and a data
 * channel on ports derived from the session index. Each session thread polls its listeners, the
 * command connection and, while a frame is in flight, the data connection. It answers requests
 * through its NetworkResponder and an AnswerQueue, and streams samples from a SampleProducer
 * through a FrameSender. Start binds every socket before any thread runs. Both threads read the
 * owner's NetworkFaults as they work, so faults can be switched while running.
 */
#include "NetworkCameraDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "FrameSender.h"
#include "device/StoppableThread.h"
#include "host/BusSocket.h"
#include "host/ByteOrder.h"
#include "model/CameraModel.h"
#include "morvex_api.h"
#include "usb/SampleProducer.h"

namespace vcam {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Both the type word of every command message and the marker byte that opens its body.
constexpr uint32_t kCommandFrame = 0xAA;
// A body is the marker, the id, a payload count and at most 64 payload bytes.
constexpr std::size_t kMaxRequest = 3 + 64;
// Longest poll sleep, so the loop rechecks isRunning, due answers and the frame clock at least
// this often.
constexpr milliseconds kSlice{20};
// Time limit for reading a request and for writing one answer on the command channel.
constexpr milliseconds kIdle{500};
constexpr std::size_t kFrameCapacity = 8696254;
const char kLoopback[] = "127.0.0.1";
const char kLoopbackBroadcast[] = "127.255.255.255";

host::UniqueFd listenOn(uint16_t port, int* error) {
    host::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, kLoopback, &addr.sin_addr);
    // The first step that fails ends the chain, and its errno is the one reported.
    if (!fd.valid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), 4) != 0) {
        *error = errno;
        return host::UniqueFd();
    }
    return fd;
}

// A failed accept yields an invalid UniqueFd; adopt may still store it into an empty slot, which
// then stays empty.
host::UniqueFd acceptOne(int listenFd) {
    return host::UniqueFd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
}

// The host closed its end: a data channel shows it only here, since the camera never reads it.
bool peerGone(int fd) {
    // A zero timeout makes this a check that never waits; POLLRDHUP reports the host's shutdown of
    // its sending side even while unread bytes are still queued.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

// --- announcements ------------------------------------------------------------------------------

class NetworkCameraDevice::Announcer : public StoppableThread {
public:
    // Broadcasts the owner's Announcement on its own thread; Open has to succeed before Start.
    explicit Announcer(NetworkCameraDevice& owner) : StoppableThread("NetAnnouncer"), owner_(owner) {}
    ~Announcer() override { StopAndJoin(); }

    int Open() {
        fd_ = host::UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, kLoopback, &from.sin_addr);
        if (!fd_.valid() || ::setsockopt(fd_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
            return -errno;
        return 0;
    }

protected:
    // Sends first, then sleeps, so one datagram goes out as soon as the thread starts; the
    // datagram is rebuilt each time, so its state byte follows hosts connecting and leaving.
    void Run() override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(owner_.options_.announcePort);
        ::inet_pton(AF_INET, kLoopbackBroadcast, &to.sin_addr);
        do {
            // While stopAnnouncing is set, the thread keeps its period but sends nothing, so
            // clearing the flag resumes announcing within one period.
            if (!owner_.faults_.stopAnnouncing.load()) {
                const auto datagram = owner_.Announcement();
                ::sendto(fd_.get(), datagram.data(), datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
        } while (SleepFor(owner_.options_.announcePeriod));
    }

private:
    NetworkCameraDevice& owner_;
    host::UniqueFd fd_;
};

// --- one session's command and data channels -------------------------------------------------------

class NetworkCameraDevice::SessionServer : public StoppableThread {
public:
    SessionServer(NetworkCameraDevice& owner, int session, NetworkResponder& responder)
        : StoppableThread("NetSession"), owner_(owner), session_(session), responder_(responder) {}
    // The thread is joined before the producer is freed, because Run's final dropHost still calls
    // producer_->End.
    ~SessionServer() override {
        StopAndJoin();
        producer_.reset();
    }

    // Binds the command port, then the data port only if that worked; returns 0 or the -errno of
    // the first failure.
    int Open(uint16_t cmdPort, uint16_t dataPort) {
        int error = 0;
        cmdListen_ = listenOn(cmdPort, &error);
        if (cmdListen_.valid()) dataListen_ = listenOn(dataPort, &error);
        return cmdListen_.valid() && dataListen_.valid() ? 0 : -error;
    }
    bool Connected() const { return connected_.load(); }

protected:
    // Each pass waits at most pollWait, then handles, in order, command input, a new command
    // connection, a new data connection, due answers and streaming.
    void Run() override {
        while (isRunning()) {
            // Only a frame in flight makes the data socket worth polling for POLLOUT; poll ignores
            // the -1 entry otherwise.
            pollfd fds[4] = {{cmdListen_.get(), POLLIN, 0},
                             {dataListen_.get(), POLLIN, 0},
                             {cmd_.get(), POLLIN, 0},
                             {sender_.Busy() ? data_.get() : -1, POLLOUT, 0}};
            ::poll(fds, 4, int(pollWait().count()));
            // A host that left is dropped before its new connections are taken.
            if (cmd_.valid() && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && !serveRequest()) dropHost();
            // Dropping the departed host here, rather than only replacing its slot in adopt, also
            // clears its answers, frame, data channel and streaming flag before the new host is
            // taken.
            if ((fds[0].revents & POLLIN) && cmd_.valid() && peerGone(cmd_.get())) dropHost();
            // A refused connection is closed when the UniqueFd passed by value goes out of scope.
            if (fds[0].revents & POLLIN) adopt(cmd_, acceptOne(cmdListen_.get()));
            // A new data connection replaces one whose host left, and the frame that was going to
            // the old one is given back.
            if ((fds[1].revents & POLLIN) && adopt(data_, acceptOne(dataListen_.get()))) abandonFrame();
            // Published for HostConnected, which the announcer thread reads.
            connected_.store(cmd_.valid());
            // Answers held back by a delay or a byte gap go out here even when no request arrived;
            // a failed write drops the host.
            if (cmd_.valid() && !sendDue()) dropHost();
            stream();
        }
        dropHost();
    }

private:
    // How long the next poll may sleep: until an answer or a frame is due, at most a slice.
    milliseconds pollWait() const {
        auto wait = kSlice;
        const auto now = Clock::now();
        const auto until = [&](Clock::time_point t) {
            wait = std::min(wait, std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(t - now)));
        };
        if (const auto next = answers_.NextDue()) until(*next);
        // While a frame is in flight, the data socket becoming writable wakes the poll instead of
        // the frame clock.
        if (producing_ && !sender_.Busy()) until(nextFrame_);
        return wait;
    }

    // One host at a time: a second connection is closed at once, unless the first one's host has
    // closed it. True when fd took the slot.
    static bool adopt(host::UniqueFd& slot, host::UniqueFd fd) {
        if (slot.valid() && !peerGone(slot.get())) return false;
        slot = std::move(fd);
        return true;
    }

    // The queued answers and the in-flight sample are dropped before the sockets close, and the
    // responder's streaming flag is cleared, so a new host starts with the stream off and Begin is
    // called again.
    void dropHost() {
        answers_.Clear();
        abandonFrame();
        cmd_.reset();
        data_.reset();
        connected_.store(false);
        responder_.UpdateModule([](NetworkModuleState& m) { m.streaming = false; });
        if (producer_) producer_->End();
        producing_ = false;
    }

    // Reads one request and answers it; false when the host is gone or broke the framing.
    bool serveRequest() {
        auto running = [this] { return isRunning(); };
        uint8_t head[8];
        if (host::readFully(cmd_.get(), head, sizeof head, kIdle, running) != host::IoResult::Ok)
            return false;
        const uint32_t type = wire::get32(head);
        const uint32_t length = wire::get32(head + 4);
        // A camera checks what a host sends: the frame type and a length that fits one request.
        if (type != kCommandFrame || length < 3 || length > kMaxRequest) return false;
        uint8_t body[kMaxRequest];
        if (host::readFully(cmd_.get(), body, length, kIdle, running) != host::IoResult::Ok) return false;
        // The count byte must match the length word exactly; any mismatch breaks the framing and
        // drops the host.
        if (body[0] != kCommandFrame || body[2] != length - 3) return false;
        const uint8_t id = body[1];
        // Every well-framed request is recorded before it is handled, sets and refused gets
        // included.
        owner_.Record(session_, id, body + 3, body[2]);
        std::vector<uint8_t> reply;
        // Sets and refused gets get no reply but keep the connection.
        if (!responder_.Handle(id, body + 3, body[2], &reply)) return true;
        // A muted request still changes the camera's state; only its answer is withheld.
        if (owner_.faults_.muteCommands.load()) return true;
        return sendReply(id, reply);
    }

    // The payload is cut at 255 bytes so its count fits one byte; example: a 4-byte reply becomes
    // 15 bytes, with length word 7 and count 4.
    bool sendReply(uint8_t id, const std::vector<uint8_t>& reply) {
        const std::size_t m = std::min<std::size_t>(reply.size(), 255);
        std::vector<uint8_t> out(8 + 3 + m);
        wire::put32(out.data(), kCommandFrame);
        wire::put32(out.data() + 4, uint32_t(3 + m));
        out[8] = uint8_t(kCommandFrame);
        out[9] = id;
        out[10] = uint8_t(m);
        std::copy_n(reply.begin(), m, out.begin() + 11);
        // Each faulty reply uses up one of the remaining count, and the fault kind is read per
        // reply, so it can change between replies.
        if (owner_.faults_.faultyReplies.load() > 0) {
            owner_.faults_.faultyReplies.fetch_sub(1);
            switch (owner_.faults_.replyFault.load()) {
                case ReplyFault::WrongType:
                    wire::put32(out.data(), 0x55);
                    break;
                case ReplyFault::HugeLength:
                    wire::put32(out.data() + 4, 0x7FFFFFFF);
                    break;
                case ReplyFault::WrongMarker:
                    out[8] = 0x55;
                    break;
                case ReplyFault::CountBeyond:
                    out[10] = uint8_t(m + 1);
                    break;
                case ReplyFault::None:
                    break;
            }
        }
        // Even an answer with no delay is queued, keyed by the id without its read bit, and
        // sendDue sends it at once.
        const auto when = Clock::now() + milliseconds(owner_.faults_.replyDelayMs.load());
        answers_.Add(id & 0x7F, std::move(out), when, owner_.faults_.answers,
                     milliseconds(owner_.faults_.replyByteGapMs.load()));
        // A failed write makes serveRequest report the host as gone.
        return sendDue();
    }

    // Sends the answers whose time has come.
    bool sendDue() {
        return answers_.SendDue(Clock::now(), [this](const std::vector<uint8_t>& bytes) {
            return host::writeFully(cmd_.get(), bytes.data(), bytes.size(), kIdle) == host::IoResult::Ok;
        });
    }

    // Streams while the host wants it: a frame in flight goes out as the host reads it, and is
    // finished before the stream stops or the next frame is taken.
    void stream() {
        if (sender_.Busy()) {
            pumpFrame();
            if (sender_.Busy()) return;
        }
        // The stream runs only while the host has switched it on and a data channel exists.
        const bool wanted = responder_.Streaming() && data_.valid();
        if (wanted && !producing_) {
            // The producer is made once per session server and kept across hosts; later streams
            // only Begin and End it.
            if (!producer_) {
                producer_ = std::make_unique<SampleProducer>(owner_.model_, owner_.source_,
                                                             owner_.sourceMutex_, kFrameCapacity);
                producer_->Start();
            }
            // Begin is given the number after the last frame taken.
            producer_->Begin(frameNumber_ + 1);
            producing_ = true;
            // The first frame of a new stream is due at once.
            nextFrame_ = Clock::now();
        } else if (!wanted && producing_) {
            producer_->End();
            producing_ = false;
        }
        if (!producing_ || Clock::now() < nextFrame_) return;
        SampleProducer::Sample sample;
        // Take waits at most 5 ms so the loop stays responsive; without a sample, the next pass
        // tries again.
        if (!producer_->Take(&sample, milliseconds(5))) return;
        frameNumber_ = sample.frameNumber;
        // An empty sample is released and counted like a sent frame, so the frame clock still
        // advances.
        if (sample.length == 0) {  // nothing to send for this frame
            frameDone();
            return;
        }
        // The sender applies this frame's faults, and the sample stays held until Release.
        sender_.Queue(sample.data, uint32_t(sample.length), owner_.faults_, Clock::now());
        pumpFrame();
    }

    // After Closed, the next stream pass sees no data channel and ends production, while the
    // command connection stays up.
    void pumpFrame() {
        switch (sender_.Pump(data_.get(), Clock::now())) {
            case FrameSender::Progress::Sending:
                return;
            case FrameSender::Progress::Sent:
                frameDone();
                return;
            case FrameSender::Progress::Closed:
                producer_->Release();
                data_.reset();
                return;
        }
    }

    // The next frame is due one period after the last due time, so the rate holds on average; a
    // loop that has fallen behind restarts from now instead of sending a burst. fps is floored at
    // 0.1, so a period is at most 10 s; at 30 fps it is about 33.3 ms.
    void frameDone() {
        producer_->Release();
        owner_.frames_.fetch_add(1);
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(owner_.options_.fps, 0.1)));
        nextFrame_ += period;
        if (nextFrame_ < Clock::now()) nextFrame_ = Clock::now() + period;
    }

    // The channel the frame was going to is gone: the sample goes back unsent.
    void abandonFrame() {
        // A sample is held only while a frame is in flight.
        if (!sender_.Busy()) return;
        sender_.Clear();
        producer_->Release();
    }

    NetworkCameraDevice& owner_;
    const int session_;
    NetworkResponder& responder_;
    host::UniqueFd cmdListen_;
    host::UniqueFd dataListen_;
    host::UniqueFd cmd_;
    host::UniqueFd data_;
    // Atomic because the announcer thread reads it through HostConnected.
    std::atomic<bool> connected_{false};
    std::unique_ptr<SampleProducer> producer_;
    // Answers not yet sent (this thread only).
    AnswerQueue answers_;
    FrameSender sender_;
    // True between Begin and End on the producer.
    bool producing_ = false;
    uint32_t frameNumber_ = 0;
    // Earliest time the next sample may be taken.
    Clock::time_point nextFrame_{};
};

namespace {

TftpFetchOptions fetchOptions(const NetworkCameraOptions& options) {
    TftpFetchOptions fetch;
    fetch.port = options.tftpPort;
    fetch.file = options.tftpFile;
    fetch.timeoutMs = options.tftpTimeoutMs;
    fetch.onFinish = options.onFetched;
    return fetch;
}

}  // namespace

// --- the device ------------------------------------------------------------------------------------

NetworkCameraDevice::NetworkCameraDevice(CameraModel& model, StreamSource& source,
                                         NetworkCameraOptions options)
    : model_(model), source_(source), options_(options), fetcher_(fetchOptions(options_)) {
    // At least one session is served, even when sessions is 0 or less.
    for (int i = 0; i < std::max(options_.sessions, 1); ++i) {
        responders_.push_back(std::make_unique<NetworkResponder>(model_));
        // The flag carries the PC's address; the camera fetches its image from there.
        responders_.back()->SetUpgradeHandler([this](const std::string& address) { fetcher_.Start(address); });
    }
}

NetworkCameraDevice::~NetworkCameraDevice() {
    Stop();
}

// Sessions are 10 ports apart: with firstCommandPort 9008, session 2 uses 9028 for commands and
// 9029 for data; the sum is cut to 16 bits.
uint16_t NetworkCameraDevice::CommandPort(int session) const {
    return uint16_t(options_.firstCommandPort + 10 * session);
}

uint16_t NetworkCameraDevice::DataPort(int session) const {
    return uint16_t(options_.firstCommandPort + 1 + 10 * session);
}

// Session i is numbered firstSession + i and uses responder i; every socket is bound before any
// thread starts, so a failure returns -errno with nothing running.
int NetworkCameraDevice::Start() {
    for (int i = 0; i < int(responders_.size()); ++i) {
        const int session = options_.firstSession + i;
        auto server = std::make_unique<SessionServer>(*this, session, *responders_[std::size_t(i)]);
        if (const int rc = server->Open(CommandPort(session), DataPort(session)); rc != 0) {
            Stop();
            return rc;
        }
        servers_.push_back(std::move(server));
    }
    announcer_ = std::make_unique<Announcer>(*this);
    if (const int rc = announcer_->Open(); rc != 0) {
        Stop();
        return rc;
    }
    for (auto& server : servers_)
        server->Start();
    announcer_->Start();
    return 0;
}

// The announcer goes first because it reaches servers_ through HostConnected, and servers_ is
// cleared next.
void NetworkCameraDevice::Stop() {
    announcer_.reset();
    servers_.clear();
    fetcher_.Stop();
}

bool NetworkCameraDevice::HostConnected() const {
    for (const auto& server : servers_) {
        if (server->Connected()) return true;
    }
    return false;
}

// Example: with announcedTof 0, firstSession 0 and one session, byte 3 is 1; the serial fills
// bytes 22 to 51, zero-padded and unterminated at 30 bytes.
std::vector<uint8_t> NetworkCameraDevice::Announcement() const {
    std::vector<uint8_t> d(64, 0);
    d[0] = kAnnounceHeader;
    d[2] = 64;
    d[3] = options_.announcedTof != 0 ? options_.announcedTof
                                      : uint8_t(options_.firstSession + std::max(options_.sessions, 1));
    d[4] = options_.announcedRgb;
    std::memcpy(&d[5], kLoopback, sizeof kLoopback);
    d[21] = model_.DeviceType() == VEXA_Plite ? kModelVexaPlite : kModelVexaP;
    const std::string serial = model_.Serial();
    std::memcpy(&d[22], serial.data(), std::min<std::size_t>(serial.size(), 30));
    d[52] = uint8_t(options_.announcedState >= 0 ? options_.announcedState : (HostConnected() ? 1 : 0));
    std::memcpy(&d[53], kLoopback, 10);  // the peer text: 11 bytes, not terminated when full
    // Computed last, over bytes 3 to 63 only, so bytes 0 to 2 are outside it.
    uint8_t bcc = 0;
    for (std::size_t i = 3; i < d.size(); ++i)
        bcc ^= d[i];
    d[1] = bcc;
    return d;
}

// Keeps at most 4096 requests between TakeRequests calls and drops later ones without notice;
// session threads call it, hence the lock.
void NetworkCameraDevice::Record(int session, uint8_t id, const uint8_t* payload, std::size_t size) {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    if (requests_.size() < 4096)
        requests_.push_back({session, id, std::vector<uint8_t>(payload, payload + size)});
}

// The swap hands over every recorded request and leaves the list empty under one lock.
std::vector<NetworkCameraDevice::Request> NetworkCameraDevice::TakeRequests() {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    std::vector<Request> out;
    out.swap(requests_);
    return out;
}

}  // namespace vcam
