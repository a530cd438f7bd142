// What the entries that drive real code through a hostile peer share: a private folder (a bus of
// their own), loopback sockets on ports the system picks, and the input cut into pieces.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/BusSocket.h"

namespace morvexfuzz {

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A socket bound to 127.0.0.1 on a port the system picks (listening, for a stream socket); port
// receives that port. Invalid when the socket cannot be made.
host::UniqueFd loopbackSocket(int type, uint16_t* port);

// The connections to one listening socket, each served to its end in turn on one thread that
// lives as long as the object, so that a peer kept for many inputs starts no thread per input.
class ConnectionServer {
public:
    // Serves one accepted connection; going turns false when the server is being destroyed.
    using Serve = std::function<void(int fd, const std::function<bool()>& going)>;

    ConnectionServer(host::UniqueFd listener, Serve serve);
    ~ConnectionServer();
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;
    bool listening() const { return listener_.valid(); }
    // Waits until every connection made before the call has been served and closed (its serve
    // function and all it held are gone): false when that takes longer than timeout.
    bool settle(std::chrono::milliseconds timeout);

private:
    void run();

    host::UniqueFd listener_;
    const Serve serve_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable served_;
    bool serving_ = false;  // guarded by mutex_: from the moment a connection is seen until it is closed
    std::thread thread_;
};

// The input as a run of pieces: fixed-size ones, or each a count byte and that many bytes (the
// last may be shorter).
class Pieces {
public:
    Pieces(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    // Up to n bytes; false when the input has run out.
    bool fixed(std::size_t n, const uint8_t** piece, std::size_t* length);
    // A count byte, then up to that many bytes.
    bool counted(const uint8_t** piece, std::size_t* length);
    // What is left, all at once.
    bool rest(const uint8_t** piece, std::size_t* length);

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace morvexfuzz
