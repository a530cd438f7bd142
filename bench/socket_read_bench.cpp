// The network data channel: one raw buffer received by SocketCtl::ReadData straight into the
// reader's buffer, against a memcpy of the same bytes. A loopback peer sends the messages.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "host/BusSocket.h"
#include "host/ByteOrder.h"
#include "platforms/SocketCtl.h"

namespace {

// Frame 1 of the scene stream with a 640x360 colour image and a 22-byte status payload of ones.
std::vector<uint8_t> typicalBuffer() {
    vcam::SceneStreamSource camera;
    vcam::StreamSettings settings;
    settings.colourWidth = 640;
    settings.colourHeight = 360;
    settings.statusPayload.assign(22, 1);
    return benchsupport::cameraBuffer(camera, 1, settings);
}

// The port is left at zero, so the kernel picks a free loopback port, which getsockname reads back
// into port.
int listenLoopback(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 2);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// Sends the message again and again on the data channel until stopped.
class Peer {
public:
    // The message is two 32-bit words, 1 and the payload length, followed by the payload: a
    // 500,000-byte payload makes a 500,008-byte message.
    explicit Peer(const std::vector<uint8_t>& payload) : message_(8 + payload.size()) {
        wire::put32(message_.data(), 1);
        wire::put32(message_.data() + 4, uint32_t(payload.size()));
        std::memcpy(message_.data() + 8, payload.data(), payload.size());
        // Both listening sockets exist before SocketCtl is built, so their ports are known for it
        // to connect to; the connections are only accepted later, in Serve.
        cmdListen_ = host::UniqueFd(listenLoopback(&cmdPort_));
        dataListen_ = host::UniqueFd(listenLoopback(&dataPort_));
    }
    // The sender checks stop_ between messages and each write gives up after 200 ms, so the join
    // returns even when no one is reading any more.
    ~Peer() {
        stop_.store(true);
        if (sender_.joinable()) sender_.join();
    }
    void Serve() {
        cmd_ = host::UniqueFd(::accept(cmdListen_.get(), nullptr, nullptr));
        data_ = host::UniqueFd(::accept(dataListen_.get(), nullptr, nullptr));
        // Writes the whole message again and again until stopped or until a write does not
        // complete.
        sender_ = std::thread([this] {
            while (!stop_.load() &&
                   host::writeFully(data_.get(), message_.data(), message_.size(),
                                    std::chrono::milliseconds(200)) == host::IoResult::Ok) {
            }
        });
    }
    uint16_t cmdPort() const { return cmdPort_; }
    uint16_t dataPort() const { return dataPort_; }

private:
    std::vector<uint8_t> message_;
    uint16_t cmdPort_ = 0, dataPort_ = 0;
    host::UniqueFd cmdListen_, dataListen_, cmd_, data_;
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

}  // namespace

static void BM_SocketReadData(benchmark::State& state) {
    const std::vector<uint8_t> payload = typicalBuffer();
    Peer peer(payload);
    const uint8_t ip[4] = {127, 0, 0, 1};
    SocketCtl ctl(ip, peer.cmdPort(), peer.dataPort());
    if (ctl.openDevice() != 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    // Serve runs only after openDevice has connected, because accept blocks until a client arrives
    // and would hang if called first.
    peer.Serve();
    std::vector<uint8_t> buffer(8696254);
    for (auto _ : state) {
        uint32_t size = 0;
        // An iteration counts only when ReadData returns 1 and reports exactly the payload's
        // length, that is, one whole message with its 8-byte header not included in size.
        if (ctl.ReadData(buffer.data(), uint32_t(buffer.size()), &size) != 1 || size != payload.size()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    ctl.closeDevice();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
    state.counters["bytes"] = double(payload.size());
}
// Real time is measured because each read waits on the sender thread and the socket, which the
// main thread's CPU time would miss.
BENCHMARK(BM_SocketReadData)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_SocketReadDataMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> payload = typicalBuffer();
    std::vector<uint8_t> out(payload.size());
    for (auto _ : state) {
        std::memcpy(out.data(), payload.data(), payload.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
}
BENCHMARK(BM_SocketReadDataMemcpy)->Unit(benchmark::kMicrosecond);
