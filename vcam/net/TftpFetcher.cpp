/*
 * Fetches one file over TFTP from a server on a loopback address, on a worker thread, and
 * publishes the outcome as a status snapshot. Start stops any earlier worker under control_,
 * resets status_ under mutex_ and launches Run. Run sends the read request, then loops on a 50 ms
 * poll with a resend deadline, acknowledging each in-order DATA block until a short block, an
 * ERROR packet, a limit, a timeout or the atomic stop_ flag ends it. Every ending goes through
 * Finish, which stores the result under mutex_ and then calls onFinish outside the lock. Status
 * copies the snapshot at any time.
 */
#include "TftpFetcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vcam {

namespace {

// Opcodes and error code of RFC 1350 as the camera uses them.
constexpr uint16_t kRead = 1, kData = 3, kAck = 4, kError = 5;
// Error code sent back to a datagram that comes from the server's address but not from the port
// the transfer has locked onto.
constexpr uint16_t kUnknownTransferId = 5;
// Payload size of a full DATA block; a block with fewer payload bytes is the last one.
constexpr std::size_t kBlock = 512;

// Appends v big-endian (network order), e.g. 0x0104 becomes 0x01, 0x04.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Reads a big-endian 16-bit value from two bytes.
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Owns one UDP socket descriptor, which is negative when socket() failed, and closes it on
// destruction. Copying is deleted so the descriptor is closed exactly once.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The send result is ignored; a lost packet is recovered by the resend on timeout.
void sendTo(int fd, const std::vector<uint8_t>& packet, const sockaddr_in& to) {
    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

}  // namespace

// Bitwise CRC-32 processed least significant bit first, starting from all ones and inverted at the
// end, so empty input gives 0.
uint32_t Crc32(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant
        // is XORed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TftpFetcher::TftpFetcher(TftpFetchOptions options) : options_(std::move(options)) {}

// Joins the worker before the members it uses through this are destroyed.
TftpFetcher::~TftpFetcher() {
    Stop();
}

void TftpFetcher::Stop() {
    std::lock_guard<std::mutex> control(control_);
    StopLocked();
}

// Caller holds control_. stop_ is cleared again after the join so the next Start's worker does not
// see a stale true; the worker checks it at least every 50 ms.
void TftpFetcher::StopLocked() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    stop_ = false;
}

// Stopping first keeps at most one Run alive. The status is reset before the thread starts, so
// Status() already reports Running and the new address when Start returns.
void TftpFetcher::Start(const std::string& address) {
    std::lock_guard<std::mutex> control(control_);
    StopLocked();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = TftpFetchStatus{};
        status_.state = TftpFetchStatus::Running;
        status_.from = address;
    }
    thread_ = std::thread([this, address] { Run(address); });
}

TftpFetchStatus TftpFetcher::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

// The CRC is computed only for Done, so failed fetches report 0. The callback gets a copy taken
// under the lock but runs after the lock is released, so it may call Status().
void TftpFetcher::Finish(TftpFetchStatus::State state, const std::string& error, std::vector<uint8_t> data) {
    TftpFetchStatus final;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.state = state;
        status_.error = error;
        status_.crc32 = state == TftpFetchStatus::Done ? Crc32(data.data(), data.size()) : 0;
        status_.data = std::move(data);
        if (options_.onFinish) final = status_;
    }
    if (options_.onFinish) options_.onFinish(final);
}

void TftpFetcher::Run(std::string address) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(options_.port);
    // The virtual camera talks to loopback only.
    if (::inet_pton(AF_INET, address.c_str(), &server.sin_addr) != 1 ||
        (ntohl(server.sin_addr.s_addr) >> 24) != 127)
        return Finish(TftpFetchStatus::Failed, "not a loopback address: " + address, {});

    Socket sock;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 (from value-initialisation) lets the kernel pick an ephemeral port, which becomes
    // this side's transfer identifier.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock.fd() < 0 || ::bind(sock.fd(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return Finish(TftpFetchStatus::Failed, "no socket", {});

    // last always holds the most recent packet sent, for resending. It starts as the read request:
    // opcode, file name, zero, "octet" with its terminator. For "update.img" that is 2 + 10 + 1 +
    // 6 = 19 bytes.
    std::vector<uint8_t> last;
    put16(last, kRead);
    last.insert(last.end(), options_.file.begin(), options_.file.end());
    last.push_back(0);
    const char mode[] = "octet";
    last.insert(last.end(), mode, mode + sizeof(mode));
    sendTo(sock.fd(), last, server);

    std::vector<uint8_t> data;
    sockaddr_in peer{};
    bool havePeer = false;
    uint16_t expected = 1;
    int resends = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    // Larger than the biggest valid DATA packet (516 bytes), so an oversized datagram arrives with
    // n > 516 and is rejected rather than silently cut to a valid size.
    uint8_t buffer[kBlock + 4 + 64];
    while (!stop_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            // With retries = 5, a timeout at resends 0 to 4 resends; the sixth timeout fails. With
            // defaults that gives up after 6 × 3000 ms of silence. The resend goes to the locked
            // peer once there is one.
            if (resends++ >= options_.retries)
                return Finish(TftpFetchStatus::Failed, "timed out", std::move(data));
            sendTo(sock.fd(), last, havePeer ? peer : server);
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.timeoutMs);
            continue;
        }
        pollfd p{sock.fd(), POLLIN, 0};
        // Waits at most 50 ms so stop_ is noticed promptly; on timeout or error the loop
        // recomputes the time left.
        if (::poll(&p, 1, int(std::min<long long>(left, 50))) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t n =
            ::recvfrom(sock.fd(), buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 4) continue;
        // Only the server's address is accepted; its port is not compared because the server
        // answers from a new port of its own.
        if (from.sin_addr.s_addr != server.sin_addr.s_addr) continue;
        if (havePeer && from.sin_port != peer.sin_port) {
            std::vector<uint8_t> error;
            put16(error, kError);
            put16(error, kUnknownTransferId);
            const char text[] = "Unknown transfer ID";
            error.insert(error.end(), text, text + sizeof(text));
            sendTo(sock.fd(), error, from);
            continue;
        }
        const uint16_t opcode = get16(buffer);
        if (opcode == kError) {
            const auto* message = reinterpret_cast<const char*>(buffer + 4);
            // Error code at bytes 2–3; strnlen bounds the message to the received bytes, so a
            // missing terminator stays inside the buffer.
            return Finish(TftpFetchStatus::Failed,
                          "error " + std::to_string(get16(buffer + 2)) + ": " +
                              std::string(message, strnlen(message, std::size_t(n) - 4)),
                          std::move(data));
        }
        if (opcode != kData || n > ssize_t(kBlock + 4)) continue;
        // The first acceptable DATA packet fixes the peer port; all later acknowledgements and
        // resends go there.
        if (!havePeer) {
            peer = from;
            havePeer = true;
        }
        const uint16_t block = get16(buffer + 2);
        if (block == expected) {
            const std::size_t size = std::size_t(n) - 4;
            // Checked before appending, so data never exceeds maxBytes.
            if (data.size() + size > options_.maxBytes)
                return Finish(TftpFetchStatus::Failed, "image too large", std::move(data));
            data.insert(data.end(), buffer + 4, buffer + n);
            last.clear();
            put16(last, kAck);
            put16(last, block);
            sendTo(sock.fd(), last, peer);
            // Progress resets both the resend count and the deadline.
            resends = 0;
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.timeoutMs);
            ++expected;
            // A 1000-byte image ends with block 2 of 488 bytes. A 1024-byte image needs an empty
            // block 3. An empty first block yields "empty image".
            if (size < kBlock) {
                if (data.empty()) return Finish(TftpFetchStatus::Failed, "empty image", std::move(data));
                return Finish(TftpFetchStatus::Done, "", std::move(data));
            }
        } else if (block == uint16_t(expected - 1)) {
            // Only a repeat of the previous block is answered; any other out-of-order block is
            // dropped.
            sendTo(sock.fd(), last, peer);  // our acknowledgement was lost
        }
    }
    // Reached only when stop_ was set; what had arrived is kept in the status.
    Finish(TftpFetchStatus::Failed, "stopped", std::move(data));
}

}  // namespace vcam
