// The read-only TFTP server the network cameras fetch their firmware from: a loop on the listening
// socket and one thread per request, each transfer from a new local port.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "TftpPacket.h"

struct TftpConfig {
    uint16_t port = 69;
    // Address the listening socket is bound to, host order; any address by default.
    uint32_t bindAddress = INADDR_ANY;
    // Served folder; empty: the application folder's "Upgrade", wherever the tool was started from.
    std::string folder;
    // Transfers served at once; a read request beyond them is refused at once.
    int maxTransfers = 4;
    // Longest wait of any receive, so a cleared run flag is noticed in time.
    int pollMs = 100;
    // Silence of the listening socket after which the loop says so.
    int idleReportMs = 2000;
    int ackTimeoutMs = 3000;
    int maxTimeouts = 5;
};

// One received datagram with its sender.
struct TftpRequest {
    unsigned char data[kTftpDatagramBytes] = {};
    int length = 0;
    sockaddr_in peer = {};
};

// The folder the server reads from: the configured one, or the application folder's "Upgrade".
std::string tftpServedFolder(const TftpConfig& config);
// Runs until g_tftpRunning is cleared: 0 then, 1 when the listening socket cannot be made.
int tftpServerLoop(const TftpConfig& config);
// The bound listening socket, -1 when it cannot be created, -2 when it cannot be bound.
int getListenSock(const TftpConfig& config);
void tftpHandleRequest(uint16_t opcode, const TftpRequest& request, const TftpConfig& config);
void tftpSendFile(const TftpRequest& request, const TftpConfig& config);
