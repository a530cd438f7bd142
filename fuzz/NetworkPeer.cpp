#include "NetworkPeer.h"

#include <sys/socket.h>

#include "HostilePeer.h"
#include "host/ByteOrder.h"

namespace morvexfuzz {

namespace {

constexpr auto kSlice = std::chrono::milliseconds(10);
constexpr uint32_t kCommandFrame = 0xAA;
constexpr uint32_t kLongestRequest = 3 + 255;

}  // namespace

NetworkPeer::NetworkPeer(Answer answer, std::vector<uint8_t> dataBytes, Seen seen)
    : answer_(std::move(answer)), seen_(std::move(seen)), dataBytes_(std::move(dataBytes)) {
    command_ = loopbackSocket(SOCK_STREAM, &commandPort_);
    data_ = loopbackSocket(SOCK_STREAM, &dataPort_);
    if (!listening()) return;
    commandThread_ = std::thread([this] { serveCommands(); });
    dataThread_ = std::thread([this] { serveData(); });
}

NetworkPeer::~NetworkPeer() {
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
        uint8_t head[8];
        const host::IoResult r = host::readFully(fd.get(), head, sizeof head, kSlice, going);
        if (r == host::IoResult::Timeout) continue;
        if (r != host::IoResult::Ok) return;
        const uint32_t length = wire::get32(head + 4);
        if (wire::get32(head) != kCommandFrame || length < 3 || length > kLongestRequest) return;
        std::vector<uint8_t> body(length);
        if (host::readFully(fd.get(), body.data(), length, std::chrono::milliseconds(200), going) != host::IoResult::Ok)
            return;
        const uint8_t id = body[1];
        const std::vector<uint8_t> payload(body.begin() + 3, body.begin() + 3 + std::min<std::size_t>(body[2], length - 3));
        if (seen_) seen_(id, payload);
        if ((id & 0x80) == 0) continue;
        const std::optional<std::vector<uint8_t>> reply = answer_(id, payload);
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

}  // namespace morvexfuzz
