#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "TftpNotify.h"
#include "TftpPacket.h"
#include "TftpServerLoop.h"

namespace morvexfuzz {

namespace {

// The served folder: one image of three and a half blocks, made once.
const std::string& servedFolder() {
    static TempFolder folder;
    static const bool made = [] {
        std::FILE* f = std::fopen((std::filesystem::path(folder.path()) / "update.img").c_str(), "wb");
        if (f == nullptr) return false;
        const std::vector<uint8_t> image(kTftpBlockBytes * 3 + kTftpBlockBytes / 2, 0x5A);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        return true;
    }();
    static const std::string none;
    return made ? folder.path() : none;
}

}  // namespace

// A TFTP client on a loopback port of its own: the first counted piece of the input is its request,
// as the tool's server loop hands it on; every later piece is its answer to one datagram of the
// transfer. The transfer ends on its own once the input has run out.
int tftpServer(const uint8_t* data, std::size_t size) {
    if (size > (16u << 10) || servedFolder().empty()) return 0;
    uint16_t port = 0;
    const host::UniqueFd client = loopbackSocket(SOCK_DGRAM, &port);
    if (!client.valid()) return 0;
    Pieces pieces(data, size);
    const uint8_t* piece = nullptr;
    std::size_t length = 0;
    if (!pieces.counted(&piece, &length)) return 0;
    TftpRequest request;
    std::memcpy(request.data, piece, length);
    request.length = int(length);
    request.peer.sin_family = AF_INET;
    request.peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    request.peer.sin_port = htons(port);
    TftpConfig config;
    config.port = 0;
    config.bindAddress = INADDR_LOOPBACK;
    config.folder = servedFolder();
    config.pollMs = 5;
    config.ackTimeoutMs = 20;
    config.maxTimeouts = 1;
    g_tftpRunning = true;
    std::atomic<bool> done{false};
    std::thread transfer([&] {
        tftpHandleRequest(tftpReadShort(request.data), request, config);
        done = true;
    });
    while (!done) {
        if (!host::waitReadable(client.get(), std::chrono::milliseconds(5))) continue;
        uint8_t datagram[kTftpDatagramBytes];
        sockaddr_in server{};
        socklen_t n = sizeof server;
        const ssize_t got =
            ::recvfrom(client.get(), datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&server), &n);
        check(got <= 4 + kTftpBlockBytes, "a datagram of the server within one block");
        check(ntohl(server.sin_addr.s_addr) == INADDR_LOOPBACK, "the server answers from loopback");
        if (pieces.counted(&piece, &length))
            ::sendto(client.get(), piece, length, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    }
    transfer.join();
    return 0;
}

}  // namespace morvexfuzz
