#include "HidPeer.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "FuzzEntries.h"
#include "PeerWait.h"
#include "host/BusMessage.h"
#include "host/UsbBus.h"

namespace morvexfuzz {

namespace bus = host::bus;

namespace {

constexpr auto kSlice = std::chrono::milliseconds(10);
constexpr auto kSettle = std::chrono::seconds(10);
// The host sends descriptions requests and 64-byte reports; anything longer is not a host's.
constexpr uint32_t kLongestMessage = 4096;

bool sendAll(int fd, const std::vector<uint8_t>& bytes) {
    return host::writeFully(fd, bytes.data(), bytes.size(), std::chrono::milliseconds(500)) ==
           host::IoResult::Ok;
}

void append(std::vector<uint8_t>* out, const std::vector<uint8_t>& message) {
    out->insert(out->end(), message.begin(), message.end());
}

}  // namespace

HidPeer::HidPeer(const std::string& busFolder, Answer answer) : answer_(std::move(answer)) {
    const std::string name = host::makeUsbDevicePath(kVid, kPid, "FUZZ", host::UsbInterface::Hid);
    const int fd = host::listenBusSocket(busFolder, name);
    if (fd < 0) return;
    server_ = std::make_unique<ConnectionServer>(
        host::UniqueFd(fd), [this](int connection, const auto& going) { serve(connection, going); });
}

void HidPeer::session(Answer answer, const std::function<void()>& host) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }
    host();
    check(server_->settle(kSettle), "the HID peer ends each connection the host has closed");
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = nullptr;
}

bool HidPeer::answeredAll() {
    const auto deadline = std::chrono::steady_clock::now() + kSettle;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (connection_ < 0) return true;
            // Unread by the peer, and written by it but not yet read by the host.
            int unread = -1;
            int unsent = -1;
            if (!busy_ && ::ioctl(connection_, SIOCINQ, &unread) == 0 && unread == 0 &&
                ::ioctl(connection_, SIOCOUTQ, &unsent) == 0 && unsent == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

HIDIO::Timing HidPeer::Timing() {
    HIDIO::Timing timing;
    timing.wait = std::make_shared<PeerWait>([this] { return answeredAll(); });
    timing.lateLimit =
        std::chrono::duration_cast<std::chrono::milliseconds>(timing.readWait * HIDIO::kReadAttempts * 2);
    return timing;
}

void HidPeer::setState(int connection, bool busy) {
    std::lock_guard<std::mutex> lock(mutex_);
    connection_ = connection;
    busy_ = busy;
}

void HidPeer::serve(int fd, const std::function<bool()>& going) {
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
        connection_ = fd;
    }
    uint32_t sequence = 0;
    std::vector<uint8_t> inbound;
    std::vector<uint8_t> out;
    for (bool open = true; open && going();) {
        if (!host::waitReadable(fd, kSlice)) continue;
        setState(fd, true);
        uint8_t chunk[1024];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) inbound.insert(inbound.end(), chunk, chunk + got);
        open = got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
        // Every whole message that has come, answered in one write.
        std::size_t at = 0;
        out.clear();
        while (open && inbound.size() - at >= bus::kHeadSize) {
            bus::Head head;
            open = bus::decodeHead(inbound.data() + at, &head) && head.length <= kLongestMessage;
            if (!open || inbound.size() - at - bus::kHeadSize < head.length) break;
            open = respond(head, inbound.data() + at + bus::kHeadSize, answer, &sequence, &out);
            at += bus::kHeadSize + head.length;
        }
        inbound.erase(inbound.begin(), inbound.begin() + long(at));
        if (!out.empty() && !sendAll(fd, out)) open = false;
        setState(fd, false);
    }
    // Gone from view before the connection closes, so that nobody asks about a closed descriptor.
    setState(-1, false);
}

bool HidPeer::respond(const bus::Head& head, const uint8_t* payload, const Answer& answer, uint32_t* sequence,
                      std::vector<uint8_t>* out) {
    const uint8_t reply = head.kind | bus::kReplyBit;
    if (head.kind == bus::kDescribe) {
        bus::Description d;
        d.vid = kVid;
        d.pid = kPid;
        d.interfaceClass = bus::kClassHid;
        d.friendlyName = "Morvex HID";
        d.serial = "FUZZ";
        d.usagePage = 0xFF00;
        d.usage = 1;
        d.inputReportLength = 64;
        d.outputReportLength = 64;
        const std::vector<uint8_t> body = bus::encodeDescription(d);
        append(out, bus::encodeMessage(reply, head.tag,
                                       bus::encodeReply(bus::kStatusOk, body.data(), body.size())));
        return true;
    }
    if (head.kind != bus::kHidOutput) {
        append(out, bus::encodeMessage(reply, head.tag, bus::encodeReply(bus::kStatusRefused)));
        return true;
    }
    append(out, bus::encodeMessage(reply, head.tag, bus::encodeReply(bus::kStatusOk)));
    HidReportBytes output{};
    std::copy_n(payload, std::min<std::size_t>(head.length, output.size()), output.begin());
    const std::optional<HidReportBytes> input = answer ? answer(output) : std::nullopt;
    if (!input) return false;
    // The input report follows its acknowledgement in the same write, so it is on its way before
    // the host has seen its report taken. Behind it goes a reply to no request (tag 0 is never
    // asked for), which the host's reader drops: once the host has read that, the report is in
    // its queue, which is what answeredAll tells.
    append(out, bus::encodeMessage(bus::kHidInput, ++*sequence,
                                   std::vector<uint8_t>(input->begin(), input->end())));
    append(out, bus::encodeMessage(reply, 0, bus::encodeReply(bus::kStatusOk)));
    return true;
}

}  // namespace morvexfuzz
