/*
 * Carries commands and stream data to a camera over two TCP connections to one IPv4 address, one
 * on a command port and one on a data port. openDevice connects both under openMutex_. closeDevice
 * shuts the sockets down to wake any blocked reader or exchange, then closeSockets takes cmdMutex_
 * and dataMutex_ and clears the reply state. SetCmd frames a request, waits through settleOwed and
 * a ReplyLink until no earlier request of its id is owed, writes it, notes it in owed_, and reads
 * replies into inbound_ until takeReplies finds its own. ReadData separately reads one framed
 * message at a time from the data socket under dataMutex_.
 */
#include "SocketCtl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "OwedWait.h"
#include "device/LogCustom.h"
#include "host/BusSocket.h"
#include "host/ByteOrder.h"

namespace {

using host::IoResult;
using std::chrono::milliseconds;

std::string dotted(const uint8_t ip[4]) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

// Makes a close-on-exec TCP socket with address reuse and the receive buffer size set, or returns
// -1 when none could be made; a failed option is only logged and the socket is still returned.
int createSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        MX_LOG("socket() error, errno[%d], info: %s\n", errno, std::strerror(errno));
        return -1;
    }
    const int on = 1;
    const int size = SocketCtl::kReceiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        MX_LOG("setsockopt() error, errno[%d], info: %s\n", errno, std::strerror(errno));
    }
    return fd;
}

// exchange swaps in -1 first, so of two callers only one sees the descriptor and closes it.
void closeFd(std::atomic<int>& slot) {
    const int fd = slot.exchange(-1);
    if (fd >= 0) ::close(fd);
}

}  // namespace

// The command channel's side of the wait for owed replies.
class SocketCtl::ReplyLink : public AnswerLink {
public:
    // id is the command byte as sent, read bit included, which is what its answers carry and what
    // owed_ keys on.
    ReplyLink(SocketCtl& ctl, int fd, uint8_t id) : ctl_(ctl), fd_(fd), id_(id) {}

    // The whole replies kept from the last exchange, then those waiting to be read.
    int SettleArrived() override {
        for (int chunks = 0;; ++chunks) {
            // With no ticket no reply counts as this exchange's, so any result but kNotYet is a
            // framing failure that has already cleared inbound_ and owed_.
            if (ctl_.takeReplies(std::nullopt, id_, nullptr, 0) != kNotYet) return -1;
            uint8_t chunk[512];
            // At most 128 reads of 512 bytes (64 KiB) per call, so a camera that keeps sending
            // cannot hold it here; the last pass only settles what is kept, and a recv that
            // returns nothing or fails ends it with 0.
            const ssize_t got = chunks < 128 ? ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) : 0;
            if (got <= 0) return 0;
            ctl_.inbound_.insert(ctl_.inbound_.end(), chunk, chunk + got);
        }
    }
    // Reads at most one chunk by until; receiveSome's time-out becomes kNothing so settleOwed
    // loops again, while its 1 (connection closed) or -1 pass through.
    int SettleNext(ReplyWait::Clock::time_point until) override {
        const int got = ctl_.receiveSome(fd_, until);
        if (got == kTimedOut) return kNothing;
        if (got != 0) return got;
        // The new chunk may complete replies, each of which settles its request in owed_.
        return ctl_.takeReplies(std::nullopt, id_, nullptr, 0) == kNotYet ? 0 : -1;
    }

private:
    SocketCtl& ctl_;
    const int fd_;
    const uint8_t id_;
};

// An empty timing.wait falls back to the plain ReplyWait; owed_ forgets a request lateLimit after
// its last sending.
SocketCtl::SocketCtl(const uint8_t ip[4], uint16_t cmdPort, uint16_t dataPort, Timing timing)
    : address_(dotted(ip)),
      dataPort_(dataPort),
      cmdPort_(cmdPort),
      timing_(timing),
      wait_(timing.wait ? timing.wait : std::make_shared<ReplyWait>()),
      owed_(timing.lateLimit) {}

SocketCtl::SocketCtl(const uint8_t ip[4], uint16_t cmdPort, uint16_t dataPort)
    : SocketCtl(ip, cmdPort, dataPort, Timing{}) {}

// Closing here wakes and then waits out any exchange or reader still holding the sockets' mutexes.
SocketCtl::~SocketCtl() {
    closeDevice();
}

// addressMutex_ guards the string, which openDevice rewrites whenever it reads the local address.
std::string SocketCtl::ClientAddress() const {
    std::lock_guard<std::mutex> lock(addressMutex_);
    return clientAddress_;
}

// Whether TCP_NODELAY is on for the command socket: false when it is closed or the option cannot
// be read.
bool SocketCtl::CommandNoDelay() const {
    int on = 0;
    socklen_t len = sizeof on;
    const int fd = cmdFd_.load();
    return fd >= 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

// A connection attempt bounded by the connect time-out (a blocking connect to an absent host
// would wait for minutes).
int SocketCtl::connectSocket(int fd, uint16_t port) const {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) {
        MX_LOG("connect() error, errno[%d], info: %s\n", EINVAL, "bad address");
        return -1;
    }
    // The socket is non-blocking only during the connect, so that poll can bound it; the saved
    // flags are restored afterwards, success or not.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int error = rc == 0 ? 0 : errno;
    // The result is known once the socket is writable, and SO_ERROR then holds it; a poll that
    // times out reports ETIMEDOUT, and a failed poll reports its errno.
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, int(timing_.connect.count()));
        socklen_t len = sizeof error;
        if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0) {
            rc = error == 0 ? 0 : -1;
        } else {
            error = ready == 0 ? ETIMEDOUT : errno;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    // A connect that failed at once, not in progress, arrives here with rc nonzero and its errno
    // in error.
    if (rc != 0 || error != 0) {
        MX_LOG("connect() error, errno[%d], info: %s\n", error, std::strerror(error));
        return -1;
    }
    return 0;
}

// Sleeps retryWait in slices of at most 20 ms, ending early once closing_ is set, so a caller that
// retries openDevice in a loop does not spin.
void SocketCtl::retryPause() {
    const auto until = std::chrono::steady_clock::now() + timing_.retryWait;
    while (!closing_.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::min(milliseconds(20), timing_.retryWait));
    }
}

void SocketCtl::closeSockets() {
    // cmdMutex_ is taken before dataMutex_, as in openDevice, so this waits for a running exchange
    // and read; buffered bytes and owed requests belong to the old connection and are dropped.
    std::lock_guard<std::mutex> cmd(cmdMutex_);
    std::lock_guard<std::mutex> data(dataMutex_);
    closeFd(dataFd_);
    closeFd(cmdFd_);
    inbound_.clear();
    owed_.Clear();
}

int SocketCtl::openDevice() {
    // openMutex_ serialises opening and closing; an open device returns 0 without touching its
    // sockets.
    std::lock_guard<std::mutex> lock(openMutex_);
    if (connected_.load()) return 0;
    // Drops whatever sockets an earlier attempt left before making new ones.
    closeSockets();
    const int data = createSocket();
    const int cmd = createSocket();
    {
        // Both descriptors are stored under both mutexes, in closeSockets' order, so an exchange
        // or reader never sees its descriptor change mid-operation.
        std::lock_guard<std::mutex> c(cmdMutex_);
        std::lock_guard<std::mutex> d(dataMutex_);
        dataFd_.store(data);
        cmdFd_.store(cmd);
    }
    // The command port is connected first; a failure of either connection closes both sockets and
    // pauses retryWait before returning -1.
    if (cmd < 0 || connectSocket(cmd, cmdPort_) != 0) {
        MX_LOG("wait the Camera(cmd) connect  %s\n\n", address_.c_str());
        closeSockets();  // a failed attempt keeps no socket
        retryPause();
        return -1;
    }
    // A get right after a set must not wait for the camera's delayed acknowledgement.
    const int on = 1;
    if (::setsockopt(cmd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        MX_LOG("setsockopt() error, errno[%d], info: %s\n", errno, std::strerror(errno));
    }
    if (data < 0 || connectSocket(data, dataPort_) != 0) {
        MX_LOG("wait the Camera(data) connect\n");
        closeSockets();
        retryPause();
        return -1;
    }
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // The local side of the command connection becomes the client address; failing to read it is
    // only logged and the open still succeeds.
    if (::getsockname(cmd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        {
            std::lock_guard<std::mutex> a(addressMutex_);
            clientAddress_ = text;
        }
        MX_LOG("client ddress = %s:%d\n", text, ntohs(local.sin_port));
    } else {
        MX_LOG("getsockname error: %s(errno: %d))\n", std::strerror(errno), errno);
    }
    // dataOpen_ is set before connected_; ReadData reads only once both are set, after both
    // sockets are in place.
    dataOpen_.store(true);
    connected_.store(true);
    return 0;
}

int SocketCtl::SetConnectStatus(uint8_t status) {
    // Status 0 makes SetCmd refuse every command; any other status, or closeDevice, lifts that.
    lost_.store(status == 0);
    return 0;
}

int SocketCtl::closeDevice() {
    std::lock_guard<std::mutex> lock(openMutex_);
    // The flags go down first, so ReadData stops reading and the next openDevice is not skipped.
    connected_.store(false);
    dataOpen_.store(false);
    // With closing_ set before the shutdowns, receiveSome, retryPause and the data reads leave
    // their loops; it is cleared only after closeSockets has taken and released both mutexes.
    closing_.store(true);
    // Wakes a reader or an exchange waiting on either socket; they let go of their mutex at once.
    for (const int fd : {dataFd_.load(), cmdFd_.load()}) {
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    closeSockets();
    closing_.store(false);
    // A reopened device starts without the lost mark.
    lost_.store(false);
    MX_LOG("\n");
    return 0;
}

// Throws away, without waiting, the bytes the command socket already holds, so the rest of a
// refused reply is not parsed as a new frame; bytes still in flight are not reached.
void SocketCtl::drainCommand() {
    const int fd = cmdFd_.load();
    uint8_t scrap[512];
    while (fd >= 0 && ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
    }
}

int SocketCtl::SetCmd(int32_t cmdId, uint8_t* payload, int32_t receiveLength, int32_t sendLength,
                      int32_t direction) {
    std::lock_guard<std::mutex> lock(cmdMutex_);
    // One deadline covers the wait for owed replies, the write and the reply.
    const auto deadline = wait_->Now() + timing_.reply;
    const int fd = cmdFd_.load();
    // Payload beyond kMaxPayload is cut and a negative length sends none; for example, sendLength
    // 5 gives a length field of 8 and a 16-byte request.
    const int32_t n = std::clamp(sendLength, 0, kMaxPayload);
    if (n > 0 && payload == nullptr) return -1;
    // Every direction but kNoReply waits for an answer and gets the read bit in its id.
    const bool get = direction != kNoReply;
    const uint8_t id = uint8_t(get ? (cmdId | kReadBit) : cmdId);
    uint8_t request[11 + kMaxPayload];
    // Frame layout: a 4-byte type, a 4-byte length counting the three bytes after it plus the
    // payload, then the type's low byte as marker, the id and the payload count.
    wire::put32(request, kCommandFrame);
    wire::put32(request + 4, uint32_t(n + 3));
    request[8] = uint8_t(kCommandFrame);
    request[9] = id;
    request[10] = uint8_t(n);
    if (n > 0) std::memcpy(request + 11, payload, std::size_t(n));

    // A closed channel or a lost camera fails before anything is sent or settled.
    if (fd < 0) {
        MX_LOG("SendData err: %d, %s\n", ENOTCONN, std::strerror(ENOTCONN));
        return -1;
    }
    if (lost_.load()) {
        MX_LOG("cmdid:%d not sent: the camera is lost.\n", cmdId);
        return -1;
    }
    if (get) {
        // The answers already here settle their own requests; an earlier request of this command
        // is answered or given up before this one goes, so that no answer is taken for another's.
        // A probe's answer only tells that the camera lives: any settles it, none is waited for.
        // A request sent with too little time left would give up before a prompt camera's answer
        // could come (the machine's own scheduling can delay it by tens of milliseconds), and
        // stay owed, holding back the next request of its command: a get goes only with a
        // quarter of its time-out left, ample for a camera that answers within it.
        const auto sendBy = deadline - timing_.reply / kLeastReplyShare;
        // ReplyLink works on inbound_ and owed_, both guarded by the cmdMutex_ held here.
        ReplyLink link(*this, fd, id);
        const int settled =
            direction == kCmdProbe ? link.SettleArrived() : settleOwed(owed_, id, link, *wait_, sendBy);
        const bool timeLeft = wait_->Now() < sendBy;
        // For example, with a 2000 ms reply time-out and a quarter kept back, sendBy is 1500 ms
        // after entry; a request still owed then, or a wait that ran past it, fails unsent.
        if (settled == AnswerLink::kStillOwed || (settled == 0 && !timeLeft)) {
            MX_LOG("cmdid:%d not sent: %s.\n", cmdId,
                   settled != 0 ? "an earlier request is still owed its answer"
                                : "no time is left for its reply");
            return -1;
        }
        // Any other result is the link's failure: -1 after a framing error, or 1 once the camera
        // closed the connection.
        if (settled != 0) return settled;
    }
    // The write takes what is left of the exchange's time.
    const auto left = std::chrono::ceil<milliseconds>(deadline - wait_->Now());
    const IoResult sent = host::writeFully(fd, request, 11 + std::size_t(n), std::max(left, milliseconds(0)));
    if (sent != IoResult::Ok) {
        MX_LOG("SendData err: %d, %s\n", errno, std::strerror(errno));
        return -1;
    }
    if (!get) return 0;
    // The request is noted only after a full write, so a failed send owes nothing; Sent forgets
    // any earlier request of this id.
    const OwedReplies::Ticket ticket = owed_.Sent(id, wait_->Now());
    for (;;) {
        // Replies kept in inbound_ from the settle step are checked first, and each chunk read
        // next may complete this request's reply.
        const int taken = takeReplies(ticket, id, payload, receiveLength);
        if (taken != kNotYet) return taken;
        const int got = receiveSome(fd, deadline);
        // A time-out leaves the request in owed_, so the next request of this id waits for its
        // answer or its expiry.
        if (got == kTimedOut) {
            MX_LOG("RecvData err: %d, no reply within %d ms\n", ETIMEDOUT,
                   int(std::chrono::duration_cast<milliseconds>(timing_.reply).count()));
            return -1;
        }
        if (got != 0) return got;
    }
}

// Consumes each whole reply at the front of inbound_, settling its owed request; returns 0 once
// the reply for ticket is copied, -1 on a refused frame, and kNotYet when only part of a reply, or
// nothing, is left.
int SocketCtl::takeReplies(std::optional<OwedReplies::Ticket> ticket, uint8_t id, uint8_t* payload,
                           int32_t receiveLength) {
    constexpr std::size_t kHeader = 8;
    while (inbound_.size() >= kHeader) {
        const int32_t type = int32_t(wire::get32(inbound_.data()));
        const uint32_t length = wire::get32(inbound_.data() + 4);
        // A length below 3 cannot hold marker, id and count; one above kMaxReply is refused before
        // waiting for that many bytes.
        if (type != kCommandFrame || length < 3 || length > uint32_t(kMaxReply)) {
            MX_LOG("reply type[0x%x], len[%u] refused.\n", unsigned(type), length);
            // The channel lost its place in the stream of replies: start afresh.
            inbound_.clear();
            owed_.Clear();
            drainCommand();
            return -1;
        }
        // For example, a length of 7 needs 15 bytes in inbound_; with fewer, the frame is left for
        // a later call.
        if (inbound_.size() < kHeader + length) break;
        const uint8_t* body = inbound_.data() + kHeader;
        const uint8_t marker = body[0];
        const uint8_t command = body[1];
        const uint8_t count = body[2];
        // Answered settles the request of this command whoever is asking, so a late reply still
        // pays its debt and returns the earlier request's ticket, not the caller's.
        const auto answered = owed_.Answered(command, wait_->Now());
        const bool mine = ticket && answered == ticket;
        // For example, length 7 with count 4 is whole; receiveLength 2 copies 2 bytes and a
        // negative receiveLength copies none.
        const bool whole = marker == uint8_t(kCommandFrame) && count <= length - 3;
        if (mine && whole) {
            const std::size_t copy = std::min<std::size_t>(count, std::size_t(std::max(receiveLength, 0)));
            if (copy > 0 && payload != nullptr) std::memcpy(payload, body + 3, copy);
        }
        inbound_.erase(inbound_.begin(), inbound_.begin() + long(kHeader + length));
        // A malformed reply to this request fails it, though its frame is already consumed and its
        // request settled.
        if (mine && !whole) {
            MX_LOG("reply marker[0x%x] id[0x%x] count[%d] to request 0x%x refused.\n", marker, command, count, id);
            return -1;
        }
        if (mine) return 0;
        // Replies to other or earlier requests are dropped and parsing goes on.
        MX_LOG("reply id[0x%x] %s discarded.\n", command, answered ? "owed to an earlier request" : "nobody asked for");
    }
    return kNotYet;
}

// Appends one received chunk to inbound_ and returns 0; it returns kTimedOut at the deadline, 1
// when the camera closed or reset the connection, and -1 on closing_ or another failure.
int SocketCtl::receiveSome(int fd, ReplyWait::Clock::time_point deadline) {
    // Rounded down: the last fraction of a millisecond is polled.
    const auto readable = [fd](ReplyWait::Clock::duration wait) {
        return host::waitReadable(fd, std::chrono::duration_cast<milliseconds>(wait));
    };
    for (;;) {
        if (closing_.load()) return -1;
        const auto now = wait_->Now();
        if (now >= deadline) return kTimedOut;
        // Waits at most 20 ms at a time so a closeDevice in progress is noticed; when nothing is
        // readable it loops back to check the deadline.
        if (!wait_->Until(std::min(deadline, now + milliseconds(20)), readable)) continue;
        uint8_t chunk[512];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE))) {
            MX_LOG("the server connection has been gracefully closed\n");
            return 1;
        }
        if (got < 0) {
            // An interrupted or empty recv after a readable wait just waits again.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            MX_LOG("RecvData err: %d, %s\n", errno, std::strerror(errno));
            return -1;
        }
        inbound_.insert(inbound_.end(), chunk, chunk + got);
        return 0;
    }
}

// Reads and discards count bytes of the data socket in 4 KiB pieces, each bounded by dataIdle;
// returns false when count is over 64 MiB or a read fails.
bool SocketCtl::skipData(uint64_t count) {
    // Messages beyond this are not worth reading through: the channel is closed instead.
    constexpr uint64_t kMaxSkip = 64ull << 20;
    if (count > kMaxSkip) return false;
    const int fd = dataFd_.load();
    uint8_t scrap[4096];
    while (count > 0) {
        const std::size_t n = std::size_t(std::min<uint64_t>(count, sizeof scrap));
        if (host::readFully(fd, scrap, n, timing_.dataIdle, [this] { return !closing_.load(); }) !=
            IoResult::Ok)
            return false;
        count -= n;
    }
    return true;
}

// Reads one data message and returns 1 with its length in size; returns 0 when nothing came or the
// channel is closed, and -1 on a refused message or a read failure.
int SocketCtl::ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    if (size != nullptr) *size = 0;
    // A closed channel sleeps notConnected, so a caller polling in a loop does not spin, and
    // reports no data.
    if (!connected_.load() || !dataOpen_.load()) {
        std::this_thread::sleep_for(timing_.notConnected);
        return 0;
    }
    std::lock_guard<std::mutex> lock(dataMutex_);
    const int fd = dataFd_.load();
    if (fd < 0 || size == nullptr || (buffer == nullptr && capacity > 0)) return -1;
    // Nothing arriving within dataWait means no data, not a failure.
    if (!host::waitReadable(fd, timing_.dataWait)) return 0;

    auto keepGoing = [this] { return !closing_.load(); };
    // A channel that ended, or lost its place in the stream, is not read again.
    auto lose = [this](const char* why) {
        MX_LOG("%s\n", why);
        dataOpen_.store(false);
        if (const int fd = dataFd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    };
    uint8_t header[8];
    IoResult r = host::readFully(fd, header, sizeof header, timing_.dataIdle, keepGoing);
    // A peer that closed the connection gets no data reported, after the channel is marked lost.
    if (r == IoResult::Closed) {
        lose("the server connection has been gracefully closed");
        return 0;
    }
    if (r != IoResult::Ok) {
        MX_LOG("RecvData err: %d, %s\n", errno, std::strerror(errno));
        // Only a time-out inside a message loses the channel, since the next message boundary is
        // no longer known.
        if (r == IoResult::Timeout) lose("data message header incomplete");
        return -1;
    }
    const int32_t type = int32_t(wire::get32(header));
    const uint32_t length = wire::get32(header + 4);
    // For example, a 2000-byte message for a 1024-byte buffer is skipped whole, which keeps the
    // stream in step, and is refused.
    if (type != kDataFrame || length > capacity) {
        MX_LOG("unknow type, type[%d], len[%u] (buffer %u bytes)\n", type, length, capacity);
        if (!skipData(length)) lose("data channel closed after a refused message");
        return -1;
    }
    // capacity is at least length here, so the buffer holds the body; a length of 0 reads nothing.
    r = host::readFully(fd, buffer, length, timing_.dataIdle, keepGoing);
    if (r == IoResult::Closed) {
        lose("the server connection has been gracefully closed  0x01");
        return 0;
    }
    if (r != IoResult::Ok) {
        MX_LOG("RecvData err: %d, %s  0x01\n", errno, std::strerror(errno));
        if (r == IoResult::Timeout) lose("data message incomplete");
        return -1;
    }
    *size = length;
    // size is set only on success; every other path leaves it 0.
    return 1;
}
