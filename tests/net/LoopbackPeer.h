// A scripted camera on two ephemeral loopback ports: the test reads what the transport sent and
// writes whatever bytes it wants back, byte for byte.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/BusSocket.h"
#include "host/ByteOrder.h"

class LoopbackPeer {
public:
    // cmdReceiveBuffer above 0: the command channel's receive buffer (bytes), so that a peer that
    // stops reading soon stops the transport's writes.
    explicit LoopbackPeer(int cmdReceiveBuffer = 0)
        : cmdListen_(listen(&cmdPort_, cmdReceiveBuffer)), dataListen_(listen(&dataPort_)) {}

    uint16_t cmdPort() const { return cmdPort_; }
    uint16_t dataPort() const { return dataPort_; }
    static constexpr uint8_t kIp[4] = {127, 0, 0, 1};

    // Takes the transport's two connections (after it connected).
    bool accept() {
        if (!host::waitReadable(cmdListen_.get(), std::chrono::milliseconds(2000))) return false;
        cmd_ = host::UniqueFd(::accept(cmdListen_.get(), nullptr, nullptr));
        if (!host::waitReadable(dataListen_.get(), std::chrono::milliseconds(2000))) return false;
        data_ = host::UniqueFd(::accept(dataListen_.get(), nullptr, nullptr));
        return cmd_.valid() && data_.valid();
    }
    // Stops listening: later connections are refused.
    void stopListening() {
        cmdListen_.reset();
        dataListen_.reset();
    }

    // One request as it came: 11 bytes of frame and its payload.
    std::vector<uint8_t> readRequest() {
        std::vector<uint8_t> head(11);
        if (host::readFully(cmd_.get(), head.data(), head.size(), std::chrono::milliseconds(2000)) !=
            host::IoResult::Ok)
            return {};
        head.resize(11 + head[10]);
        if (head[10] > 0 && host::readFully(cmd_.get(), head.data() + 11, head[10],
                                            std::chrono::milliseconds(2000)) != host::IoResult::Ok)
            return {};
        return head;
    }
    // Whether a request begins to arrive within the wait.
    bool requestArrives(std::chrono::milliseconds within) { return host::waitReadable(cmd_.get(), within); }
    bool writeCmd(const std::vector<uint8_t>& bytes) { return write(cmd_.get(), bytes); }
    bool writeData(const std::vector<uint8_t>& bytes) { return write(data_.get(), bytes); }
    void closeCmd() { cmd_.reset(); }
    void closeData() { data_.reset(); }

    // A reply frame: type, length word, then body.
    static std::vector<uint8_t> frame(uint32_t type, const std::vector<uint8_t>& body, uint32_t length) {
        std::vector<uint8_t> out(8);
        host_put32(out.data(), type);
        host_put32(out.data() + 4, length);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    static std::vector<uint8_t> reply(uint8_t id, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> body = {0xAA, id, uint8_t(payload.size())};
        body.insert(body.end(), payload.begin(), payload.end());
        return frame(0xAA, body, uint32_t(body.size()));
    }

private:
    static void host_put32(uint8_t* p, uint32_t v) { wire::put32(p, v); }
    static bool write(int fd, const std::vector<uint8_t>& bytes) {
        return host::writeFully(fd, bytes.data(), bytes.size(), std::chrono::milliseconds(2000)) ==
               host::IoResult::Ok;
    }
    static host::UniqueFd listen(uint16_t* port, int receiveBuffer = 0) {
        host::UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
        // Set before listening: the accepted connection takes it.
        if (receiveBuffer > 0)
            ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd.get(), 4) != 0 ||
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return host::UniqueFd();
        *port = ntohs(addr.sin_port);
        return fd;
    }

    uint16_t cmdPort_ = 0;
    uint16_t dataPort_ = 0;
    host::UniqueFd cmdListen_;
    host::UniqueFd dataListen_;
    host::UniqueFd cmd_;
    host::UniqueFd data_;
};
