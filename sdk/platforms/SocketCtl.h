// The transport of network cameras: one session over two TCP connections, a command channel
// for framed requests and replies and a data channel on which the camera pushes raw buffers.
// Every receive waits at most its time-out, so a silent camera never holds a caller.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "IO.h"
#include "OwedReplies.h"
#include "ReplyWait.h"

class SocketCtl : public IO {
public:
    static constexpr int32_t kCommandFrame = 0xAA;
    static constexpr int32_t kDataFrame = 1;
    static constexpr uint8_t kReadBit = 0x80;
    static constexpr int32_t kMaxPayload = 64;
    // A reply carries 0xAA, the command id, its payload length and at most 255 payload bytes.
    static constexpr int32_t kMaxReply = 3 + 255;
    static constexpr int kReceiveBufferBytes = 819200;
    // Direction of a request that the camera does not answer.
    static constexpr int32_t kNoReply = 2;

    struct Timing {
        std::chrono::microseconds reply{300000};       // a get's whole exchange, from its call
        std::chrono::microseconds lateLimit{2000000};  // an answer later than this never comes
        std::chrono::milliseconds connect{1000};     // one connection attempt
        std::chrono::milliseconds retryWait{1000};   // pause after a failed attempt
        std::chrono::milliseconds dataWait{70};      // ReadData waiting for a message to begin
        std::chrono::milliseconds dataIdle{1000};    // a message that stops mid-way
        std::chrono::milliseconds notConnected{30};  // ReadData without a connection
        // The clock and the wait of the command exchanges; empty: the plain ones.
        std::shared_ptr<ReplyWait> wait;
    };
    // A get is sent only with at least this share of its reply time-out left (see SetCmd).
    static constexpr int kLeastReplyShare = 4;

    // ip: the four octets, the first in ip[0].
    SocketCtl(const uint8_t ip[4], uint16_t cmdPort, uint16_t dataPort, Timing timing);
    SocketCtl(const uint8_t ip[4], uint16_t cmdPort, uint16_t dataPort);
    ~SocketCtl() override;

    // One connection attempt on both channels: 0, or -1 after the retry wait (no socket kept).
    int openDevice();
    int closeDevice();
    // Sends one request; a get (any direction but kNoReply) waits for its reply and copies at
    // most receiveLength payload bytes back into payload. A camera answers each command's
    // requests in order but may answer one command late and another at once: a get is sent only
    // once no earlier request of its command is owed a reply (else it waits, within its own
    // time-out, for that one to be answered or to expire, and fails unsent), and a reply settles
    // only the request of its own command; one owed to an earlier get that gave up is read and
    // discarded, never taken as this one's. A probe (kCmdProbe) never waits for an earlier one:
    // any answer of its command settles it. A get with less than 1/kLeastReplyShare of its
    // time-out left fails unsent. 0 on success, 1 when the camera closed the connection, -1 on
    // an error, a time-out (the whole exchange, its write included, within Timing::reply of the
    // call), a reply that is refused, or a camera marked lost.
    int SetCmd(int32_t cmdId, uint8_t* payload, int32_t receiveLength, int32_t sendLength,
               int32_t direction) override;
    // One data message into buffer (capacity bytes). 1 with its length in size; 0 with size 0
    // when nothing came within the wait, when not connected or when the camera closed the data
    // channel; -1 with size 0 on an error or a message that is refused (its bytes are skipped,
    // or the channel is closed when they cannot be).
    int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) override;

    int OpenDevice(const IOOpenArgument&) override { return openDevice(); }
    int CloseDevice() override { return closeDevice(); }
    // Streaming is switched by a command of the protocol, not by the transport.
    int StartStream() override { return -1; }
    int StopStream() override { return -1; }
    // 0 marks the camera as lost: commands fail until the transport is closed and opened again.
    int SetConnectStatus(uint8_t status) override;

    bool IsConnected() const { return connected_.load(); }
    // The data channel of a connected camera: Down once a read found it closed or out of step.
    LinkState StreamLink() const override {
        const bool dataOpen = dataOpen_.load();  // before connected_: a close clears that one first
        if (!connected_.load()) return LinkState::Unknown;
        return dataOpen ? LinkState::Up : LinkState::Down;
    }
    // The PC's own address on the command connection ("" before the first connection).
    std::string ClientAddress() const;
    const std::string& CameraAddress() const { return address_; }
    uint16_t CommandPort() const { return cmdPort_; }
    uint16_t DataPort() const { return dataPort_; }
    // Whether the command channel sends small requests at once (no Nagle delay).
    bool CommandNoDelay() const;

private:
    class ReplyLink;
    static constexpr int kNotYet = 2;
    static constexpr int kTimedOut = 3;

    int connectSocket(int fd, uint16_t port) const;
    void closeSockets();
    // Waits for the retry pause; ends early when the transport is being closed.
    void retryPause();
    // Reads and drops bytes already waiting on the command channel (after a refused reply).
    void drainCommand();
    // The caller holds cmdMutex_ for these.
    // Settles the whole replies received: 0 when one answered ticket (its payload copied), -1 for
    // a refused reply (or broken framing, after which nothing is owed), kNotYet otherwise.
    int takeReplies(std::optional<OwedReplies::Ticket> ticket, uint8_t id, uint8_t* payload, int32_t receiveLength);
    // Receives what comes before deadline into inbound_: 0, 1 when the camera closed the
    // connection, -1 on an error, kTimedOut.
    int receiveSome(int fd, ReplyWait::Clock::time_point deadline);
    bool skipData(uint64_t count);

    const std::string address_;
    const uint16_t dataPort_;
    const uint16_t cmdPort_;
    const Timing timing_;
    const std::shared_ptr<ReplyWait> wait_;  // used under cmdMutex_

    std::atomic<int> dataFd_{-1};
    std::atomic<int> cmdFd_{-1};
    std::atomic<bool> connected_{false};
    std::atomic<bool> dataOpen_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> lost_{false};

    mutable std::mutex addressMutex_;
    std::string clientAddress_;

    std::mutex cmdMutex_;   // one exchange at a time; guards inbound_ and owed_
    std::mutex dataMutex_;  // the reader; closeDevice waits for it before closing the socket
    std::mutex openMutex_;  // openDevice and closeDevice
    // Command-channel bytes received but not yet taken: the start of a reply still arriving
    // stays here for the next exchange.
    std::vector<uint8_t> inbound_;
    OwedReplies owed_;
};
