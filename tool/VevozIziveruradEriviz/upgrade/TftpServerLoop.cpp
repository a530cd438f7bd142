/*
 * Serves files from one folder over TFTP. tftpServerLoop polls a bound UDP socket in steps of
 * config.pollMs. It gives each read request to TransferThreads, which runs tftpSendFile on a
 * thread of its own, and answers other requests at once. Each transfer sends from a fresh unbound
 * socket, so the port the system gives it is the transfer ID. It sends one DATA block and waits in
 * waitForAck before the next. Clearing g_tftpRunning stops the loop, the transfers and every wait;
 * the loop joins all threads before it returns.
 */
#include "TftpServerLoop.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

#include "TftpNotify.h"

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    // Takes ownership of fd; -1 means nothing to close.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Flushed after each message, so the trace shows up at once even when stdout is a pipe or a
    // file.
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    // False on timeout, on a poll error, or when the event is not POLLIN.
    return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

void sendTo(int fd, const unsigned char* data, int length, const sockaddr_in& peer) {
    ::sendto(fd, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&peer),
             sizeof(peer));
}

void sendError(int fd, const sockaddr_in& peer, uint16_t code, const char* message) {
    // 128 bytes hold the header and any of the short fixed messages passed here.
    unsigned char packet[128];
    sendTo(fd, packet, tftpMakeError(packet, code, message), peer);
}

bool samePeer(const sockaddr_in& a, const sockaddr_in& b) {
    // A TFTP transfer is identified by address and port together, so both must match.
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

int receive(int fd, TftpRequest& record) {
    socklen_t size = sizeof(record.peer);
    const ssize_t n =
        ::recvfrom(fd, record.data, sizeof(record.data), 0, reinterpret_cast<sockaddr*>(&record.peer), &size);
    // A failed or empty receive leaves length 0; the raw count is still returned so callers can
    // tell a failure (negative) apart.
    record.length = n > 0 ? static_cast<int>(n) : 0;
    return static_cast<int>(n);
}

enum class AckWait { Acked, Ended };

// Waits for the acknowledgement of block, resending the packet on silence. Datagrams from another
// address or port are told so and change nothing; a repeated acknowledgement of the block before is
// ignored, so no block is ever skipped.
AckWait waitForAck(int fd, const TftpRequest& request, const TftpConfig& config, uint16_t block,
                   bool anyAcked, const unsigned char* packet, int packetLength, int& timeouts) {
    using Clock = std::chrono::steady_clock;
    // The deadline is restarted after each resend, so every retry gets a full ackTimeoutMs.
    auto deadline = Clock::now() + std::chrono::milliseconds(config.ackTimeoutMs);
    TftpRequest incoming;
    for (;;) {
        // Checked on every pass, so clearing the flag ends the wait within about pollMs.
        if (!g_tftpRunning) return AckWait::Ended;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // timeouts is passed by reference from tftpSendFile and never reset, so maxTimeouts
            // bounds the resends of the whole transfer, not of one block.
            if (timeouts >= config.maxTimeouts) {
                trace("unreached, Retrans max\n");
                return AckWait::Ended;
            }
            trace("retrans\n");
            ++timeouts;
            sendTo(fd, packet, packetLength, request.peer);
            deadline = Clock::now() + std::chrono::milliseconds(config.ackTimeoutMs);
            continue;
        }
        // The poll waits at most pollMs. With ackTimeoutMs 1000 and pollMs 100, the stop flag and
        // the deadline are rechecked about every 100 ms.
        if (!waitReadable(fd, static_cast<int>(std::min<long long>(left, config.pollMs)))) continue;
        if (receive(fd, incoming) < 0) continue;
        if (!samePeer(incoming.peer, request.peer)) {
            sendError(fd, incoming.peer, 5, "Unknown transfer ID");
            continue;
        }
        // Shorter datagrams from the peer carry no block number and are skipped.
        if (incoming.length < 4) continue;
        const uint16_t opcode = tftpReadShort(incoming.data);
        if (opcode == kTftpAck) {
            const uint16_t received = tftpReadShort(incoming.data + 2);
            if (received == block) return AckWait::Acked;
            // An acknowledgement of the block before is only a duplicate once some block has been
            // acknowledged; for block 1 any other number ends the transfer. After the wrap, block
            // 0 accepts 65,535 as the block before.
            if (!anyAcked || received != static_cast<uint16_t>(block - 1)) {
                sendError(fd, request.peer, 5, "Incorect Block Number");
                return AckWait::Ended;
            }
            trace("block is not equal: block: %d, recv: %d\n", block, received);
        } else if (opcode == kTftpError) {
            // The peer gave up on the transfer.
            trace("we really can got error packet\n");
            return AckWait::Ended;
        } else {
            trace("unknow ack optcode: %d\n", opcode);
        }
    }
}

}  // namespace

int getListenSock(const TftpConfig& config) {
    // SOCK_CLOEXEC keeps the socket out of child processes.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        trace("socket() error, errno[%d], info: %s\n", errno, std::strerror(errno));
        return -1;
    }
    const int on = 1;
    // A failure here is only traced; the bind is still tried.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        trace("setsockopt() error, errno[%d], info: %s\n", errno, std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // bindAddress and port are in host order and are converted here.
    address.sin_addr.s_addr = htonl(config.bindAddress);
    address.sin_port = htons(config.port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        trace("bind() error, errno[%d], info: %s\n", errno, std::strerror(errno));
        ::close(fd);
        // -1 means the socket could not be made and -2 that the bind failed; the socket is closed
        // before returning.
        return -2;
    }
    return fd;
}

void tftpSendFile(const TftpRequest& request, const TftpConfig& config) {
    trace("retset\n");
    // A new, unbound socket: the first sendto gives it its own port, which the peer then answers
    // as the transfer ID, away from the listening port.
    Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return;

    std::string name, mode;
    if (!tftpParseRequest(request.data, static_cast<std::size_t>(request.length), name, mode)) {
        sendError(sock.get(), request.peer, 4, "Illegal TFTP operation");
        return;
    }
    // Only a plain name of a regular file in the folder is served; a link is not followed out of it.
    if (!tftpIsPlainFileName(name)) {
        sendError(sock.get(), request.peer, 2, "Access violation");
        return;
    }
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const std::string path = config.folder + "/" + name;
    // O_NOFOLLOW makes opening a symbolic link fail. The fstat check below then limits serving to
    // regular files.
    Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        trace("file not exit\n");
        sendError(sock.get(), request.peer, 1, "Request file is not exist");
        return;
    }
    // Reported only after the file is known to be servable, before the first block.
    g_tftpNotify.notifyFileName(name.c_str());
    const int64_t size = info.st_size;

    // TFTP data blocks are numbered from 1.
    uint16_t block = 1;
    bool anyAcked = false;
    int timeouts = 0;
    int64_t total = 0;
    unsigned char data[kTftpBlockBytes];
    unsigned char packet[kTftpBlockBytes + 4];
    for (;;) {
        const ssize_t n = ::read(file.get(), data, sizeof(data));
        if (n < 0) {
            // A read error ends the transfer as one: never a short block the peer takes as the end.
            trace("read the file failed!, errno: %d, info: %s\n", errno, std::strerror(errno));
            sendError(sock.get(), request.peer, 0, "File read error");
            return;
        }
        const int length = tftpMakeData(block, data, static_cast<int>(n), packet);
        sendTo(sock.get(), packet, length, request.peer);
        // A block shorter than 512 bytes ends the transfer. A 1024-byte file therefore goes as two
        // full blocks and a third one with no data (4 bytes), which the peer needs to see the end.
        const bool ending = length < kTftpBlockBytes + 4;
        if (ending) trace("the last packet\n");
        total += n;
        // For a 1300-byte file the reports are 39, 78 and 100. An empty file reports 100.
        const int percent = size > 0 ? static_cast<int>(static_cast<float>(total) / size * 100) : 100;
        g_tftpNotify.notifyProgress(percent);
        trace("translate data %d%%\n", percent);

        // Any result but Acked ends the transfer without another packet: stop flag, too many
        // resends, a wrong block number or an error from the peer.
        if (waitForAck(sock.get(), request, config, block, anyAcked, packet, length, timeouts) !=
            AckWait::Acked)
            return;
        anyAcked = true;
        if (ending) {
            trace("translate complete...\n");
            trace("RRQ\n");
            return;
        }
        ++block;  // 16 bits on the wire: 65,535 is followed by 0
    }
}

void tftpHandleRequest(uint16_t opcode, const TftpRequest& request, const TftpConfig& config) {
    if (opcode == kTftpRrq) {
        // A read request is served synchronously here. tftpServerLoop itself sends read requests
        // to TransferThreads and calls this only for the other opcodes.
        tftpSendFile(request, config);
    } else if (opcode == kTftpWrq) {
        // Write requests are only traced; the peer gets no answer.
        trace("WRQ\n");
    } else {
        Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        // Opcode 0 also lands here, which the loop uses for datagrams shorter than two bytes.
        if (sock.get() >= 0) sendError(sock.get(), request.peer, 0, "Unknown error");
        trace("UNKNOWN CMD\n");
    }
}

std::string tftpServedFolder(const TftpConfig& config) {
    if (!config.folder.empty()) return config.folder;
    // With no folder configured, files come from the "Upgrade" folder next to the executable.
    return (QCoreApplication::applicationDirPath() + "/Upgrade").toLocal8Bit().toStdString();
}

namespace {

// The read requests being served, one thread each, at most a bounded number at once.
class TransferThreads {
public:
    // config_ is a reference; in tftpServerLoop the config is declared before this object and so
    // outlives it.
    explicit TransferThreads(const TftpConfig& config) : config_(config) {}
    ~TransferThreads() { joinAll(); }
    TransferThreads(const TransferThreads&) = delete;
    TransferThreads& operator=(const TransferThreads&) = delete;

    // Serves a read request on a thread of its own. A request repeated by a peer whose transfer
    // runs is dropped (that transfer answers it); one beyond the bound, or one no thread can be
    // made for, is refused at once.
    void serve(const std::shared_ptr<TftpRequest>& record) {
        // Joining first frees the slots of transfers that have ended before the peer check and the
        // bound are applied.
        joinFinished();
        for (const Transfer& t : live_) {
            if (samePeer(t.peer, record->peer)) {
                trace("repeated request\n");
                return;
            }
        }
        // With maxTransfers 2 and two transfers running, a third peer gets "Server busy" at once.
        if (static_cast<int>(live_.size()) >= config_.maxTransfers) {
            refuse(*record);
            return;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            // The thread holds its own copies of the shared request and of the config, so it does
            // not depend on the caller's stack. done is set as the thread's last step.
            std::thread thread([record, config = config_, done] {
                tftpSendFile(*record, config);
                *done = true;
            });
            live_.push_back({std::move(thread), record->peer, done});
        } catch (const std::system_error& e) {
            trace("thread error: %s\n", e.what());
            refuse(*record);
        }
    }

    // Finished transfers are joined as the loop goes, not kept until it ends.
    void joinFinished() {
        for (auto it = live_.begin(); it != live_.end();) {
            // A thread whose flag is set is about to return, so join here waits at most for it to
            // finish.
            if (*it->done) {
                it->thread.join();
                it = live_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Waits for every running transfer. Each one returns within about pollMs once g_tftpRunning is
    // cleared, because waitForAck checks it.
    void joinAll() {
        for (Transfer& t : live_)
            t.thread.join();
        live_.clear();
    }

private:
    struct Transfer {
        std::thread thread;
        sockaddr_in peer;
        std::shared_ptr<std::atomic<bool>> done;
    };

    static void refuse(const TftpRequest& record) {
        trace("server busy\n");
        Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (sock.get() >= 0) sendError(sock.get(), record.peer, 0, "Server busy");
    }

    const TftpConfig& config_;
    std::list<Transfer> live_;
};

}  // namespace

int tftpServerLoop(const TftpConfig& given) {
    // The caller's config is copied so that the resolved folder can be filled in.
    TftpConfig config = given;
    config.folder = tftpServedFolder(given);
    const int listenFd = getListenSock(config);
    if (listenFd < 0) {
        trace("getlistensock error: %d\n", listenFd);
        return 1;
    }
    // The descriptor gets its owner only after the check, because a negative value is an error
    // code here.
    Fd listener(listenFd);

    TransferThreads transfers(config);
    int idleMs = 0;
    for (;;) {
        if (waitReadable(listener.get(), config.pollMs)) {
            idleMs = 0;
            // Shared, so a transfer thread can keep the request after this pass of the loop ends.
            auto record = std::make_shared<TftpRequest>();
            if (receive(listener.get(), *record) < 0) {
                trace("error3\n");
            } else {
                // Fewer than two bytes gives opcode 0, which tftpHandleRequest answers as an
                // unknown command.
                const uint16_t opcode = record->length >= 2 ? tftpReadShort(record->data) : 0;
                // Only a read request takes time; the others are answered here at once.
                if (opcode == kTftpRrq)
                    transfers.serve(record);
                else
                    tftpHandleRequest(opcode, *record, config);
            }
        } else if ((idleMs += config.pollMs) >= config.idleReportMs) {
            idleMs = 0;
            trace("server died , restart...\n");
        }
        transfers.joinFinished();
        // Checked after every poll, so a stop is seen within about pollMs. The loop returns 0 only
        // after all transfer threads are joined; a bind failure returned 1 earlier.
        if (!g_tftpRunning) {
            transfers.joinAll();
            return 0;
        }
    }
}
