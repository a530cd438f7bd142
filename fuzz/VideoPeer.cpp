/*
 * Serves a camera's video interface on a bus socket from a thread of its own, and drives a host
 * session against such an interface. The constructor opens a wake pipe and a listening socket,
 * then starts run, which accepts one connection at a time and hands it to serve. Serve reads one
 * message per request, passes it to the answer function and writes the answer's bytes back, ending
 * the connection when the answer asks or on any I/O error. The destructor sets stop_ and writes a
 * byte to the wake pipe so that run's untimed poll returns, then joins the thread.
 */
#include "VideoPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "device/types.h"
#include "host/UsbBus.h"
#include "platforms/DXCtl.h"
#include "protocol/UvcProtocol.h"

namespace morvexfuzz {

namespace bus = host::bus;

namespace {
constexpr auto kSlice = std::chrono::milliseconds(10);
}  // namespace

VideoPeer::VideoPeer(const std::string& busFolder, AnswerFn answer) : answer_(std::move(answer)) {
    devicePath_ = host::makeUsbDevicePath(kMakerVendorId, 0x0101, "FUZZ", host::UsbInterface::Video);
    int wake[2];
    // When the pipe or the listener fails, no thread starts and listening() stays false, so the
    // caller can return early.
    if (::pipe2(wake, O_CLOEXEC) != 0) return;
    wakeRead_ = host::UniqueFd(wake[0]);
    wakeWrite_ = host::UniqueFd(wake[1]);
    const int fd = host::listenBusSocket(busFolder, devicePath_);
    if (fd < 0) return;
    listener_ = host::UniqueFd(fd);
    // The thread starts only once both descriptors are set, since run polls them.
    thread_ = std::thread([this] { run(); });
}

VideoPeer::~VideoPeer() {
    stop_ = true;
    // No write when the pipe failed; in that case no thread was started either, so the join below
    // is skipped.
    if (wakeWrite_.valid()) {
        const char one = 1;
        (void)!::write(wakeWrite_.get(), &one, 1);
    }
    if (thread_.joinable()) thread_.join();
}

void VideoPeer::run() {
    while (!stop_) {
        pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
        // Poll failures and wake-ups both go back to the stop_ test; accept is reached only when
        // the listener alone is readable.
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) continue;
        // The next connection is accepted only after serve returns, and UniqueFd closes this one
        // then.
        host::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.valid()) serve(connection.get());
    }
}

void VideoPeer::serve(int fd) {
    const auto going = [this] { return !stop_.load(); };
    while (!stop_) {
        bus::Head head;
        std::vector<uint8_t> payload;
        const host::IoResult result =
            host::readMessage(fd, &head, &payload, kSlice, std::chrono::milliseconds(200), going);
        // A timeout only means no request yet, so the loop tests stop_ and waits again; any other
        // non-Ok result ends the connection.
        if (result == host::IoResult::Timeout) continue;
        if (result != host::IoResult::Ok) return;
        const Answer answer = answer_(head, payload);
        // An empty answer writes nothing; a write that fails or takes longer than 500 ms ends the
        // connection.
        if (!answer.bytes.empty() && host::writeFully(fd, answer.bytes.data(), answer.bytes.size(),
                                                      std::chrono::milliseconds(500)) != host::IoResult::Ok)
            return;
        if (answer.end) return;
    }
}

void driveVideoHost(const std::string& busFolder, const std::string& devicePath,
                    const std::function<void(IO& transport)>& takeSamples) {
    SessionInfo session;
    session.deviceType = VEXA_N;
    session.linkType = kLinkUsb;
    session.usb.transportKind = kTransportDirectShow;
    session.setDevicePath(devicePath);
    auto transport = std::make_unique<DXCtl>(busFolder);
    IO& io = *transport;
    UvcProtocol protocol(&session, std::move(transport));
    // When the open fails, no stream starts and takeSamples never runs.
    if (protocol.OpenDevice() != 0) return;
    protocol.StartStream();
    takeSamples(io);
    // A set, and gets of each way a get reaches its answer (announced, direct, selected, in two
    // parts): the link carries them alike, the command set's decoders have an entry of their own.
    protocol.SetThreshold(100);
    uint16_t threshold = 0;
    protocol.GetThreshold(&threshold);
    uint8_t mode = 0;
    protocol.GetDataMode(&mode);
    uint8_t text[64] = {};
    protocol.GetFWVer(text, sizeof text);
    Matrix3x3 intrinsic{};
    protocol.GetCameraIntrinsic(kLensDepth, &intrinsic);
    takeSamples(io);
    protocol.StopStream();
    protocol.CloseDevice();
}

}  // namespace morvexfuzz
