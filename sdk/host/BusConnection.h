// The host end of one connection to a device on the virtual USB bus: requests with bounded
// waits for their replies, and a reader thread that hands the device's own messages (samples,
// input reports) to a handler.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BusSocket.h"

namespace host {

// Results of bus operations: 0 done, negative otherwise.
enum BusResult : int {
    kBusOk = 0,
    kBusRefused = -1,   // the device answered with a failure status
    kBusTimeout = -2,   // no answer in time
    kBusClosed = -3,    // not connected, or the device went away
    kBusBadReply = -4,  // an answer that does not fit its request
};

class BusConnection {
public:
    // Called on the reader thread with a device message (kind >= 0xC0). The handler may swap the
    // payload out; the vector is reused for the next message.
    using MessageHandler = std::function<void(uint8_t kind, uint32_t tag, std::vector<uint8_t>& payload)>;

    BusConnection();
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    // Connects to folder/name and starts the reader. kBusOk or kBusClosed.
    int Connect(const std::string& folder, const std::string& name);
    // Replaces the handler; returns once a call of the previous handler has finished.
    void SetMessageHandler(MessageHandler handler);
    // Sends one request and waits for its reply. On kBusOk, reply (optional) holds the reply
    // payload after the status, and handedBefore (optional) how many device messages the handler
    // was given since the connection began before the reply came: what the device sent before it
    // took the request. Requests are served one at a time.
    int Request(uint8_t kind, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
                std::chrono::milliseconds timeout, uint64_t* handedBefore = nullptr);
    // Ends the connection and joins the reader. Safe to call more than once.
    void Close();
    bool IsConnected() const { return connected_.load(); }

private:
    class Reader;
    void ReadLoop(const std::function<bool()>& running);
    void MarkClosed();

    UniqueFd fd_;
    std::unique_ptr<Reader> reader_;
    std::atomic<bool> connected_{false};

    std::mutex requestMutex_;  // one request at a time
    std::mutex writeMutex_;

    std::mutex replyMutex_;
    std::condition_variable replyArrived_;
    bool waiting_ = false;  // guarded by replyMutex_
    bool replied_ = false;
    uint32_t waitingTag_ = 0;
    uint8_t waitingKind_ = 0;
    std::vector<uint8_t> reply_;
    uint64_t handedAtReply_ = 0;
    uint32_t nextTag_ = 1;  // guarded by requestMutex_

    std::mutex handlerMutex_;  // held while the handler runs
    MessageHandler handler_;
};

}  // namespace host
