/*
 * Keeps one bus link open and lets one caller at a time make a request while a reader thread
 * drains the socket. The reader sends each device message (kind 0xC0 and up) to the handler under
 * handlerMutex_. A reply counts only if its tag and kind match the pending request's, and it then
 * wakes Request through replyMutex_ and replyArrived_. Close shuts the socket down first so the
 * reader's read ends, then joins the reader, and only then closes the descriptor.
 */
#include "BusConnection.h"

#include <sys/socket.h>

#include "BusMessage.h"
#include "device/StoppableThread.h"

namespace host {

namespace {
// Longest pause inside one message before the link counts as broken.
constexpr auto kMessageIdle = std::chrono::milliseconds(2000);
// Used as the head wait, so silence between messages never breaks the link; the running predicate
// is still checked on each 50 ms poll slice.
constexpr auto kNoLimit = std::chrono::hours(24);
}  // namespace

class BusConnection::Reader : public StoppableThread {
public:
    explicit Reader(BusConnection* owner) : StoppableThread("BusReader"), owner_(owner) {}
    ~Reader() override { StopAndJoin(); }

protected:
    void Run() override {
        owner_->ReadLoop([this] { return isRunning(); });
    }

private:
    BusConnection* owner_;
};

BusConnection::BusConnection() = default;

BusConnection::~BusConnection() {
    Close();
}

int BusConnection::Connect(const std::string& folder, const std::string& name) {
    // Any earlier link is closed and its reader joined before a new one starts.
    Close();
    const int fd = connectBusSocket(folder, name);
    if (fd < 0) return kBusClosed;
    fd_.reset(fd);
    // Set before the reader starts, so a failed first read, which calls MarkClosed, is not
    // overwritten afterwards.
    connected_.store(true);
    reader_ = std::make_unique<Reader>(this);
    reader_->Start();
    return kBusOk;
}

void BusConnection::SetMessageHandler(MessageHandler handler) {
    std::lock_guard<std::mutex> lock(handlerMutex_);
    handler_ = std::move(handler);
}

void BusConnection::MarkClosed() {
    connected_.store(false);
    // Notifying under replyMutex_ stops a Request that has just checked its predicate from missing
    // the wakeup.
    std::lock_guard<std::mutex> lock(replyMutex_);
    replyArrived_.notify_all();
}

void BusConnection::Close() {
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        // Shutdown makes the reader's recv return 0 while the descriptor stays open, so the reader
        // never reads from a closed or reused descriptor number.
        if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
    }
    MarkClosed();
    reader_.reset();  // stops and joins
    std::lock_guard<std::mutex> lock(writeMutex_);
    fd_.reset();
}

int BusConnection::Request(uint8_t kind, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
                           std::chrono::milliseconds timeout, uint64_t* handedBefore) {
    std::lock_guard<std::mutex> serial(requestMutex_);
    if (!connected_.load()) return kBusClosed;
    // The tag wraps after 2^32 requests.
    const uint32_t tag = nextTag_++;
    {
        // The expected reply is recorded before sending, so a reply that arrives before wait_for
        // starts is still matched.
        std::lock_guard<std::mutex> lock(replyMutex_);
        waiting_ = true;
        replied_ = false;
        waitingTag_ = tag;
        // For example, kXuGet 0x07 expects 0x87.
        waitingKind_ = static_cast<uint8_t>(kind | bus::kReplyBit);
    }
    const auto message = bus::encodeMessage(kind, tag, payload);
    IoResult sent = IoResult::Closed;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (fd_.valid()) sent = writeFully(fd_.get(), message.data(), message.size(), timeout);
    }
    std::unique_lock<std::mutex> lock(replyMutex_);
    if (sent != IoResult::Ok) {
        waiting_ = false;
        return sent == IoResult::Timeout ? kBusTimeout : kBusClosed;
    }
    // False only on timeout; true on a reply or on loss of the link.
    const bool answered =
        replyArrived_.wait_for(lock, timeout, [this] { return replied_ || !connected_.load(); });
    waiting_ = false;
    if (!replied_) return answered ? kBusClosed : kBusTimeout;
    // Every reply must begin with its 4-byte status.
    if (reply_.size() < 4) return kBusBadReply;
    const int32_t status = static_cast<int32_t>(bus::get32(reply_.data()));
    if (status != bus::kStatusOk) return kBusRefused;
    if (reply != nullptr) reply->assign(reply_.begin() + 4, reply_.end());
    if (handedBefore != nullptr) *handedBefore = handedAtReply_;
    return kBusOk;
}

void BusConnection::ReadLoop(const std::function<bool()>& running) {
    std::vector<uint8_t> payload;
    uint64_t handed = 0;  // device messages given to the handler (this thread only)
    while (running()) {
        bus::Head head;
        // A stall of more than 2000 ms inside a payload ends the link; a partial head has no
        // limit.
        const IoResult r = readMessage(fd_.get(), &head, &payload, kNoLimit, kMessageIdle, running);
        if (r != IoResult::Ok) {
            // Stopped is a deliberate stop; any other failure marks the link closed and wakes a
            // waiting Request.
            if (r != IoResult::Stopped) MarkClosed();
            return;
        }
        if (head.kind >= bus::kSample) {
            std::lock_guard<std::mutex> lock(handlerMutex_);
            if (handler_) {
                handler_(head.kind, head.tag, payload);
                // Counted only when a handler took the message.
                ++handed;
            }
            continue;
        }
        std::lock_guard<std::mutex> lock(replyMutex_);
        // Replies that do not match the pending tag and kind fall through and are dropped.
        if (waiting_ && !replied_ && head.tag == waitingTag_ && head.kind == waitingKind_) {
            // Swapping avoids a copy; the old reply_ buffer is reused for the next read.
            reply_.swap(payload);
            handedAtReply_ = handed;
            replied_ = true;
            replyArrived_.notify_all();
        }
        // Anything else is a late answer to a request that timed out: dropped.
    }
}

}  // namespace host
