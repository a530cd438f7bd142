// Stream sockets of the virtual USB bus: connecting to and binding a device name in a bus folder,
// and bounded reads and writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

namespace bus {
struct Head;
}

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Connects a stream socket to folder/name (with large buffers). The descriptor, or -errno.
int connectBusSocket(const std::string& folder, const std::string& name);
// Asks for send and receive buffers of kBusSocketBuffer bytes, so that a sample crosses in few
// steps; best effort (the system may give less).
void enlargeSocketBuffers(int fd);
constexpr int kBusSocketBuffer = 4 * 1024 * 1024;
// Binds a listening stream socket at folder/name (backlog 8). The descriptor, or -errno.
int listenBusSocket(const std::string& folder, const std::string& name);

enum class IoResult { Ok, Timeout, Closed, Error, Stopped };

// Reads exactly count bytes. Waits in slices of at most 50 ms; keepGoing (optional) is asked
// between slices and ends the read with Stopped. idle bounds the time without progress.
IoResult readFully(int fd, uint8_t* out, std::size_t count, std::chrono::milliseconds idle,
                   const std::function<bool()>& keepGoing = {});
// Reads one whole bus message: a head that decodes (Error otherwise), then its payload. headIdle
// bounds the wait for the head, payloadIdle the time without progress within the payload.
IoResult readMessage(int fd, bus::Head* head, std::vector<uint8_t>* payload, std::chrono::milliseconds headIdle,
                     std::chrono::milliseconds payloadIdle, const std::function<bool()>& keepGoing = {});
// Writes exactly count bytes; idle bounds the time without progress. Never raises SIGPIPE.
IoResult writeFully(int fd, const uint8_t* data, std::size_t count, std::chrono::milliseconds idle);

// True when the descriptor has data (or an end) within the time-out.
bool waitReadable(int fd, std::chrono::milliseconds timeout);

}  // namespace host
