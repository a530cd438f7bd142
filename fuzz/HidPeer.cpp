#include "HidPeer.h"

#include <sys/socket.h>

#include <vector>

#include "host/BusMessage.h"
#include "host/UsbBus.h"

namespace morvexfuzz {

namespace bus = host::bus;

namespace {

constexpr auto kSlice = std::chrono::milliseconds(10);

bool send(int fd, uint8_t kind, uint32_t tag, const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> message = bus::encodeMessage(kind, tag, payload);
    return host::writeFully(fd, message.data(), message.size(), std::chrono::milliseconds(500)) ==
           host::IoResult::Ok;
}

}  // namespace

HidPeer::HidPeer(const std::string& busFolder, Answer answer) : answer_(std::move(answer)) {
    const std::string name = host::makeUsbDevicePath(kVid, kPid, "FUZZ", host::UsbInterface::Hid);
    const int fd = host::listenBusSocket(busFolder, name);
    if (fd < 0) return;
    listener_ = host::UniqueFd(fd);
    thread_ = std::thread([this] { run(); });
}

HidPeer::~HidPeer() {
    stop_ = true;
    // Wakes the wait for a connection at once.
    if (listener_.valid()) ::shutdown(listener_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
}

void HidPeer::run() {
    while (!stop_) {
        if (!host::waitReadable(listener_.get(), kSlice)) continue;
        host::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.valid()) serve(connection.get());
    }
}

void HidPeer::serve(int fd) {
    uint32_t sequence = 0;
    const auto going = [this] { return !stop_.load(); };
    while (!stop_) {
        bus::Head head;
        std::vector<uint8_t> payload;
        const host::IoResult result = host::readMessage(fd, &head, &payload, kSlice, std::chrono::milliseconds(200), going);
        if (result == host::IoResult::Timeout) continue;
        if (result != host::IoResult::Ok) return;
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
            if (!send(fd, reply, head.tag, bus::encodeReply(bus::kStatusOk, body.data(), body.size()))) return;
        } else if (head.kind == bus::kHidOutput) {
            if (!send(fd, reply, head.tag, bus::encodeReply(bus::kStatusOk))) return;
            HidReportBytes output{};
            std::copy_n(payload.begin(), std::min(payload.size(), output.size()), output.begin());
            const std::optional<HidReportBytes> input = answer_(output);
            if (!input) return;
            if (!send(fd, bus::kHidInput, ++sequence, std::vector<uint8_t>(input->begin(), input->end()))) return;
        } else if (!send(fd, reply, head.tag, bus::encodeReply(bus::kStatusRefused))) {
            return;
        }
    }
}

}  // namespace morvexfuzz
