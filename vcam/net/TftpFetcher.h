// The camera's side of the network upgrade: once told the PC's address, it fetches its firmware image
// from the PC's TFTP server in a thread of its own (RFC 1350 read, octet mode, 512-byte blocks) and
// keeps what arrived for inspection. Only loopback addresses are fetched from.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vcam {

struct TftpFetchStatus;

struct TftpFetchOptions {
    uint16_t port = 69;
    std::string file = "update.img";
    int timeoutMs = 3000;  // silence before a resend
    int retries = 5;       // resends before the fetch gives up
    std::size_t maxBytes = 256u * 1024 * 1024;
    // Called from the fetch thread once a fetch has ended, with its final status.
    std::function<void(const TftpFetchStatus&)> onFinish;
};

struct TftpFetchStatus {
    enum State { Idle, Running, Done, Failed };
    State state = Idle;
    std::string from;  // the address fetched from
    std::vector<uint8_t> data;
    uint32_t crc32 = 0;  // of data, once done
    std::string error;   // why it failed
};

class TftpFetcher {
public:
    explicit TftpFetcher(TftpFetchOptions options = TftpFetchOptions());
    ~TftpFetcher();
    TftpFetcher(const TftpFetcher&) = delete;
    TftpFetcher& operator=(const TftpFetcher&) = delete;

    // Starts a fetch from address (dotted IPv4 text); a fetch under way is ended first. Start and
    // Stop may be called from any thread.
    void Start(const std::string& address);
    void Stop();
    TftpFetchStatus Status() const;

private:
    void StopLocked();
    void Run(std::string address);
    void Finish(TftpFetchStatus::State state, const std::string& error, std::vector<uint8_t> data);

    const TftpFetchOptions options_;
    std::mutex control_;  // held by Start and Stop around the thread object
    mutable std::mutex mutex_;
    TftpFetchStatus status_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

uint32_t Crc32(const uint8_t* data, std::size_t size);

}  // namespace vcam
