/*
 * Serves the host's framed command requests on loopback in two ways, both parsing with
 * requestLength and requestPayload and both ending the command connection on a bad head or an
 * absent reply. NetworkPeer runs one thread per listener: the command thread reads an 8-byte head
 * and the body it announces, reports each request to seen_, and writes answer_'s reply for each
 * get; the data thread writes dataBytes_, then half-closes. InlineNetworkPeer has no threads:
 * answerAll, run from PeerWait whenever the host's transport waits, accepts pending connections,
 * drains the socket into inbound_ and answers every whole buffered request.
 */
#include "NetworkPeer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "HostilePeer.h"
#include "PeerWait.h"
#include "host/ByteOrder.h"

namespace morvexfuzz {

namespace {

// Waits are cut into slices of this length so stop_ is checked between them and the destructor's
// joins end soon.
constexpr auto kSlice = std::chrono::milliseconds(10);
constexpr uint32_t kCommandFrame = 0xAA;
// A body is three bytes (body[1] the id, body[2] the payload count) plus at most 255 payload
// bytes, since the count is one byte.
constexpr uint32_t kLongestRequest = 3 + 255;
constexpr std::size_t kRequestHead = 8;

// The body length a request's head announces; 0 for a head that is not a request's.
uint32_t requestLength(const uint8_t head[kRequestHead]) {
    const uint32_t length = wire::get32(head + 4);
    // A length of 2 or 259 gives 0, which both readers take as the end of the connection.
    return wire::get32(head) == kCommandFrame && length >= 3 && length <= kLongestRequest ? length : 0;
}

// A request's payload: as many bytes as its count says, within its body.
std::vector<uint8_t> requestPayload(const uint8_t* body, uint32_t length) {
    // The count may claim more than the body holds: with length 5 and body[2] 10, only the 2 bytes
    // after the three-byte prefix are taken.
    return std::vector<uint8_t>(body + 3, body + 3 + std::min<std::size_t>(body[2], length - 3));
}

// The connection waiting on listener, if any, without waiting for one.
host::UniqueFd acceptWaiting(int listener) {
    // A zero wait only polls, so with nothing pending this gives an invalid descriptor at once.
    if (!host::waitReadable(listener, std::chrono::milliseconds(0))) return host::UniqueFd();
    return host::UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

}  // namespace

NetworkPeer::NetworkPeer(Answer answer, std::vector<uint8_t> dataBytes, Seen seen)
    : answer_(std::move(answer)), seen_(std::move(seen)), dataBytes_(std::move(dataBytes)) {
    command_ = loopbackSocket(SOCK_STREAM, &commandPort_);
    data_ = loopbackSocket(SOCK_STREAM, &dataPort_);
    // Without both listeners no thread starts, so the destructor has nothing to join.
    if (!listening()) return;
    commandThread_ = std::thread([this] { serveCommands(); });
    dataThread_ = std::thread([this] { serveData(); });
}

NetworkPeer::~NetworkPeer() {
    // Both threads poll stop_ each slice or through the going callback, so the joins return
    // shortly after this.
    stop_ = true;
    if (commandThread_.joinable()) commandThread_.join();
    if (dataThread_.joinable()) dataThread_.join();
}

host::UniqueFd NetworkPeer::accept(int listener) {
    while (!stop_) {
        if (host::waitReadable(listener, kSlice))
            return host::UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    }
    return host::UniqueFd();
}

void NetworkPeer::serveCommands() {
    const host::UniqueFd fd = accept(command_.get());
    if (!fd.valid()) return;
    const auto going = [this] { return !stop_.load(); };
    while (!stop_) {
        uint8_t head[kRequestHead];
        const host::IoResult r = host::readFully(fd.get(), head, sizeof head, kSlice, going);
        // A timeout on the head only means nothing has been sent yet; the loop waits again while
        // stop_ is clear.
        if (r == host::IoResult::Timeout) continue;
        if (r != host::IoResult::Ok) return;
        const uint32_t length = requestLength(head);
        if (length == 0) return;
        std::vector<uint8_t> body(length);
        if (host::readFully(fd.get(), body.data(), length, std::chrono::milliseconds(200), going) != host::IoResult::Ok)
            return;
        const uint8_t id = body[1];
        const std::vector<uint8_t> payload = requestPayload(body.data(), length);
        if (seen_) seen_(id, payload);
        // Only ids with the read bit 0x80 are gets; sets are reported to seen_ but never answered.
        if ((id & 0x80) == 0) continue;
        const std::optional<std::vector<uint8_t>> reply = answer_(id, payload);
        // Returning closes fd as it leaves scope, so the host sees the camera end the channel.
        if (!reply) return;
        if (host::writeFully(fd.get(), reply->data(), reply->size(), std::chrono::milliseconds(500)) !=
            host::IoResult::Ok)
            return;
    }
}

void NetworkPeer::serveData() {
    const host::UniqueFd fd = accept(data_.get());
    if (!fd.valid()) return;
    host::writeFully(fd.get(), dataBytes_.data(), dataBytes_.size(), std::chrono::milliseconds(500));
    ::shutdown(fd.get(), SHUT_WR);
    // The host reads until the end; the connection stays until the entry is done with it.
    uint8_t sink[256];
    while (!stop_)
        if (host::waitReadable(fd.get(), kSlice) && ::recv(fd.get(), sink, sizeof sink, 0) <= 0) break;
}

InlineNetworkPeer::InlineNetworkPeer()
    : commandListener_(loopbackSocket(SOCK_STREAM, &commandPort_)),
      dataListener_(loopbackSocket(SOCK_STREAM, &dataPort_)) {}

void InlineNetworkPeer::session(NetworkAnswer answer, const std::function<void()>& host) {
    answer_ = std::move(answer);
    host();
    // Closing this session's sockets makes the next session's host connect anew.
    command_.reset();
    data_.reset();
    // Connections the host made and never used end too, so that none reaches the next session.
    while (acceptWaiting(commandListener_.get()).valid()) {
    }
    while (acceptWaiting(dataListener_.get()).valid()) {
    }
    // Buffered bytes and the ended flag belong to one connection; clearing answer_ makes any late
    // wait close rather than answer.
    inbound_.clear();
    commandEnded_ = false;
    answer_ = nullptr;
}

SocketCtl::Timing InlineNetworkPeer::Timing(SocketCtl::Timing base) {
    // Each wait the transport makes first runs answerAll in this thread, so replies are written
    // before it looks.
    base.wait = std::make_shared<PeerWait>([this] { return answerAll(); });
    base.lateLimit = base.reply;
    return base;
}

bool InlineNetworkPeer::answerAll() {
    // commandEnded_ keeps a later wait in this session from accepting a new command connection
    // after this peer closed one.
    if (!command_.valid() && !commandEnded_) {
        command_ = acceptWaiting(commandListener_.get());
        // Each reply leaves at once, never held back for an acknowledgement.
        const int on = 1;
        if (command_.valid()) ::setsockopt(command_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    if (!data_.valid()) data_ = acceptWaiting(dataListener_.get());
    // With no command connection there is nothing to answer; true makes PeerWait look once without
    // blocking.
    if (!command_.valid()) return true;
    uint8_t chunk[1024];
    // Reads until a chunk comes back short: 1500 waiting bytes arrive as 1024, then 476, which
    // ends the loop; EAGAIN or 0 ends it too.
    for (ssize_t got = sizeof chunk; got == ssize_t(sizeof chunk);) {
        got = ::recv(command_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) inbound_.insert(inbound_.end(), chunk, chunk + got);
    }
    std::size_t at = 0;
    bool open = true;
    // Requests are parsed from offset at and the consumed prefix is cut once afterwards. An 8-byte
    // head announcing 10 with 6 body bytes behind it gives 14 - 8 < 10, so it waits for more.
    while (open && inbound_.size() - at >= kRequestHead) {
        const uint32_t length = requestLength(inbound_.data() + at);
        open = length != 0;
        if (!open || inbound_.size() - at - kRequestHead < length) break;
        const uint8_t* body = inbound_.data() + at + kRequestHead;
        at += kRequestHead + length;
        if ((body[1] & 0x80) == 0) continue;
        const std::optional<std::vector<uint8_t>> reply =
            answer_ ? answer_(body[1], requestPayload(body, length)) : std::nullopt;
        open = reply && host::writeFully(command_.get(), reply->data(), reply->size(),
                                         std::chrono::milliseconds(500)) == host::IoResult::Ok;
    }
    // Only whole requests are removed; a partial one stays at the front for the next wait.
    inbound_.erase(inbound_.begin(), inbound_.begin() + long(at));
    if (!open) {
        command_.reset();
        commandEnded_ = true;
    }
    // The result is true on every path, so this peer never asks PeerWait for a real wait.
    return true;
}

}  // namespace morvexfuzz
