/*
 * Supplies what the hostile-peer entries share: a temporary folder removed with its contents,
 * loopback sockets on ports the system picks, a server that serves connections one at a time on
 * its own thread, and a cursor that cuts the input into pieces. The server's run and settle meet
 * through serving_ and the served_ condition.
 */
#include "HostilePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morvexfuzz {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-fuzz-XXXXXX").string();
    // mkdtemp fills in the six X's in place; on failure path_ stays empty, which callers test
    // before they use the folder.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

host::UniqueFd loopbackSocket(int type, uint16_t* port) {
    host::UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return fd;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port lets bind pick a free one, and getsockname reads it back; any failing step
    // returns an invalid descriptor and closes the socket.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && ::listen(fd.get(), 4) != 0) ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return host::UniqueFd();
    *port = ntohs(address.sin_port);
    return fd;
}

namespace {

// Whether a connection waits to be accepted, without waiting for one.
bool pending(int listener) {
    pollfd p{listener, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace

ConnectionServer::ConnectionServer(host::UniqueFd listener, Serve serve)
    : listener_(std::move(listener)), serve_(std::move(serve)) {
    if (listener_.valid()) thread_ = std::thread([this] { run(); });
}

ConnectionServer::~ConnectionServer() {
    // stop_ is set before the listener is shut, so once run's wait returns it sees the stop and
    // leaves its loop.
    stop_ = true;
    // Wakes the wait for a connection at once.
    if (listener_.valid()) ::shutdown(listener_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
}

bool ConnectionServer::settle(std::chrono::milliseconds timeout) {
    // A connection the other end has made is either being served or waits in the listener's queue.
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also polls the listener, so a connection queued but not yet accepted by run
    // still counts as unserved.
    return served_.wait_for(lock, timeout, [this] { return !serving_ && !pending(listener_.get()); });
}

void ConnectionServer::run() {
    const std::function<bool()> going = [this] { return !stop_.load(); };
    while (!stop_) {
        // Wakes as soon as a connection comes; the time-out only bounds how late a stop is seen.
        if (!host::waitReadable(listener_.get(), std::chrono::milliseconds(100))) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set before accept, so settle never sees a moment between a connection leaving the
            // queue and its serving beginning.
            serving_ = true;
        }
        {
            const host::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.valid()) serve_(connection.get(), going);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            serving_ = false;
        }
        // Notified after serving_ is cleared, so a waiting settle rechecks its predicate with the
        // connection already closed.
        served_.notify_all();
    }
}

bool Pieces::fixed(std::size_t n, const uint8_t** piece, std::size_t* length) {
    if (empty()) return false;
    *piece = data_ + at_;
    *length = std::min(n, size_ - at_);
    at_ += *length;
    return true;
}

bool Pieces::counted(const uint8_t** piece, std::size_t* length) {
    if (empty()) return false;
    // A count is one byte, so a piece holds at most 255 bytes; with input {3, a, b} the piece is
    // a, b with length 2, and a count of 0 gives an empty piece that still uses up its count byte.
    const std::size_t n = data_[at_++];
    *piece = data_ + at_;
    *length = std::min(n, size_ - at_);
    at_ += *length;
    return true;
}

bool Pieces::rest(const uint8_t** piece, std::size_t* length) {
    return fixed(size_ - at_, piece, length);
}

}  // namespace morvexfuzz
