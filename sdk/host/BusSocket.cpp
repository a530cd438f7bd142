/*
 * Wraps Unix stream sockets for the bus. Addresses whose path is too long are reached through a
 * folder descriptor under /proc/self/fd. Reads poll in 50 ms slices, so a stop predicate is
 * checked often and only time without progress counts toward the idle limit. Writes are
 * non-blocking and wait with poll between attempts. Results come back as IoResult values, and
 * connect and listen return a descriptor or a negative errno.
 */
#include "BusSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BusMessage.h"

namespace host {

// Closes any held descriptor before it adopts the new one.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// Bounds how long a stop request or a timeout can go unnoticed.
constexpr auto kSlice = std::chrono::milliseconds(50);

// A socket address for folder/name. A path longer than sun_path goes through the folder's
// descriptor (/proc/self/fd/N/name), which dirFd keeps open for the call.
bool makeAddress(const std::string& folder, const std::string& name, sockaddr_un* addr, UniqueFd* dirFd) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    // sun_path needs room for the terminating NUL, hence >=.
    if (path.size() >= sizeof addr->sun_path) {
        // O_PATH opens the folder only to name it, not to read it.
        UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid()) return false;
        path = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + name;
        if (path.size() >= sizeof addr->sun_path) return false;
        *dirFd = std::move(dir);
    }
    // Copies the NUL too.
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Returns revents when above zero, 0 on timeout, negative on error; after EINTR the full timeout
// starts again.
int pollOne(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return rc;
        return p.revents;
    }
}

}  // namespace

int connectBusSocket(const std::string& folder, const std::string& name) {
    sockaddr_un addr{};
    UniqueFd dir;
    // dir keeps the folder descriptor open until connect has used the address.
    if (!makeAddress(folder, name, &addr, &dir)) return -ENAMETOOLONG;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return -errno;
    // Buffers are enlarged before connect; failures are ignored.
    enlargeSocketBuffers(fd.get());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return -errno;
    // Ownership passes to the caller.
    return fd.release();
}

int listenBusSocket(const std::string& folder, const std::string& name) {
    sockaddr_un addr{};
    UniqueFd dir;
    if (!makeAddress(folder, name, &addr, &dir)) return -ENAMETOOLONG;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return -errno;
    // bind fails with EADDRINUSE when a file of that name already exists.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return -errno;
    if (::listen(fd.get(), 8) != 0) return -errno;
    return fd.release();
}

void enlargeSocketBuffers(int fd) {
    const int size = kBusSocketBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

bool waitReadable(int fd, std::chrono::milliseconds timeout) {
    const int rev = pollOne(fd, POLLIN, timeout);
    // Any event counts, including error or hangup, not only readable data.
    return rev > 0;
}

IoResult readFully(int fd, uint8_t* out, std::size_t count, std::chrono::milliseconds idle,
                   const std::function<bool()>& keepGoing) {
    std::size_t done = 0;
    auto waited = std::chrono::milliseconds(0);
    while (done < count) {
        if (keepGoing && !keepGoing()) return IoResult::Stopped;
        // With idle 120 ms the slices are 50, 50, 20, so Timeout comes after 120 ms of silence.
        const auto slice = std::min(kSlice, idle - waited);
        const int rev = pollOne(fd, POLLIN, slice);
        if (rev < 0) return IoResult::Error;
        if (rev == 0) {
            waited += slice;
            if (waited >= idle) return IoResult::Timeout;
            continue;
        }
        const ssize_t n = ::recv(fd, out + done, count - done, 0);
        // Zero bytes from recv means the peer closed the stream.
        if (n == 0) return IoResult::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return (errno == ECONNRESET || errno == EPIPE) ? IoResult::Closed : IoResult::Error;
        }
        done += static_cast<std::size_t>(n);
        // Progress resets the idle clock, so idle limits gaps rather than total time.
        waited = std::chrono::milliseconds(0);
    }
    return IoResult::Ok;
}

IoResult readMessage(int fd, bus::Head* head, std::vector<uint8_t>* payload, std::chrono::milliseconds headIdle,
                     std::chrono::milliseconds payloadIdle, const std::function<bool()>& keepGoing) {
    uint8_t headBytes[bus::kHeadSize];
    IoResult r = readFully(fd, headBytes, sizeof headBytes, headIdle, keepGoing);
    if (r != IoResult::Ok) return r;
    // After a bad head the stream cannot be resynced, so it counts as an error.
    if (!bus::decodeHead(headBytes, head)) return IoResult::Error;
    payload->resize(head->length);
    // A zero-length payload returns Ok without polling.
    return readFully(fd, payload->data(), payload->size(), payloadIdle, keepGoing);
}

IoResult writeFully(int fd, const uint8_t* data, std::size_t count, std::chrono::milliseconds idle) {
    std::size_t done = 0;
    auto waited = std::chrono::milliseconds(0);
    while (done < count) {
        // MSG_NOSIGNAL avoids SIGPIPE on a closed peer; MSG_DONTWAIT turns a full buffer into
        // EAGAIN, so the idle limit applies.
        const ssize_t n = ::send(fd, data + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            waited = std::chrono::milliseconds(0);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return (errno == EPIPE || errno == ECONNRESET) ? IoResult::Closed : IoResult::Error;
        }
        if (waited >= idle) return IoResult::Timeout;
        const auto slice = std::min(kSlice, idle - waited);
        const int rev = pollOne(fd, POLLOUT, slice);
        if (rev < 0) return IoResult::Error;
        if (rev == 0) waited += slice;
        // Error or hangup without writability means the peer is gone; otherwise the next send
        // reports the state.
        if (rev > 0 && (rev & (POLLERR | POLLHUP)) != 0 && (rev & POLLOUT) == 0) return IoResult::Closed;
    }
    return IoResult::Ok;
}

}  // namespace host
