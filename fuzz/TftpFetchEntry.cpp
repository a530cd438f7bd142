#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "net/TftpFetcher.h"

namespace morvexfuzz {

// A TFTP server on a loopback port of its own that answers the virtual camera's firmware fetch
// with the input: one counted piece as a datagram for every datagram the camera sends, until the
// input runs out. The fetch then ends on its own (done, or failed after its resends).
int tftpFetch(const uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;
    uint16_t port = 0;
    const host::UniqueFd server = loopbackSocket(SOCK_DGRAM, &port);
    if (!server.valid()) return 0;
    vcam::TftpFetchOptions options;
    options.port = port;
    options.timeoutMs = 20;
    options.retries = 1;
    options.maxBytes = 16u << 10;
    vcam::TftpFetcher fetcher(options);
    fetcher.Start("127.0.0.1");
    Pieces pieces(data, size);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fetcher.Status().state == vcam::TftpFetchStatus::Running && std::chrono::steady_clock::now() < deadline) {
        if (!host::waitReadable(server.get(), std::chrono::milliseconds(5))) continue;
        uint8_t request[1024];
        sockaddr_in camera{};
        socklen_t length = sizeof camera;
        if (::recvfrom(server.get(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&camera), &length) < 0)
            continue;
        const uint8_t* piece = nullptr;
        std::size_t n = 0;
        if (pieces.counted(&piece, &n))
            ::sendto(server.get(), piece, n, 0, reinterpret_cast<const sockaddr*>(&camera), sizeof camera);
    }
    while (fetcher.Status().state == vcam::TftpFetchStatus::Running && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const vcam::TftpFetchStatus status = fetcher.Status();
    check(status.state != vcam::TftpFetchStatus::Running, "a fetch from a server that went quiet ends");
    if (status.state == vcam::TftpFetchStatus::Done) {
        check(status.data.size() <= options.maxBytes, "a fetched image within its bound");
        check(status.crc32 == vcam::Crc32(status.data.data(), status.data.size()), "the sum of what was fetched");
    }
    fetcher.Stop();
    return 0;
}

}  // namespace morvexfuzz
