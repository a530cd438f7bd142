// The camera's network front: announces the camera every 500 ms on the loopback broadcast
// address, and serves the command and data channels of its sessions on 127.0.0.1. One host at
// a time per session; a second connection is closed at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NetworkFaults.h"
#include "NetworkResponder.h"
#include "TftpFetcher.h"

namespace vcam {

class CameraModel;
class StreamSource;

struct NetworkCameraOptions {
    int firstSession = 0;      // session index of the first session served (ports 9008 + 10 n, 9009 + 10 n)
    int sessions = 1;          // sessions served from firstSession on
    uint8_t announcedTof = 0;  // 0: firstSession + sessions
    uint8_t announcedRgb = 1;
    int announcedState = -1;  // -1: 1 while a host is connected, else 0
    double fps = 30.0;
    uint16_t announcePort = 9007;
    uint16_t firstCommandPort = 9008;
    std::chrono::milliseconds announcePeriod{500};
    // The firmware fetch an upgrade flag starts: the PC's TFTP port, the image's name, and who
    // hears how it ended.
    uint16_t tftpPort = 69;
    std::string tftpFile = "update.img";
    int tftpTimeoutMs = 3000;
    std::function<void(const TftpFetchStatus&)> onFetched;
};

class NetworkCameraDevice {
public:
    static constexpr uint8_t kAnnounceHeader = 0x55;
    static constexpr uint8_t kModelVexaP = 1;
    static constexpr uint8_t kModelVexaPlite = 2;

    struct Request {
        int session = 0;
        uint8_t id = 0;
        std::vector<uint8_t> payload;
    };

    // The model and the source must outlive the device.
    NetworkCameraDevice(CameraModel& model, StreamSource& source, NetworkCameraOptions options);
    ~NetworkCameraDevice();
    NetworkCameraDevice(const NetworkCameraDevice&) = delete;
    NetworkCameraDevice& operator=(const NetworkCameraDevice&) = delete;

    // Binds the servers and starts announcing: 0, or -errno.
    int Start();
    void Stop();

    NetworkFaults& Faults() { return faults_; }
    // The command side of a served session (0: the first served).
    NetworkResponder& Responder(int served = 0) { return *responders_.at(std::size_t(served)); }
    // The 64 bytes the camera announces now.
    std::vector<uint8_t> Announcement() const;
    std::vector<Request> TakeRequests();
    // The firmware fetch the last upgrade flag started (Idle before any).
    TftpFetchStatus Upgrade() const { return fetcher_.Status(); }
    uint32_t FramesSent() const { return frames_.load(); }
    bool HostConnected() const;
    uint16_t CommandPort(int session) const;
    uint16_t DataPort(int session) const;

private:
    class Announcer;
    class SessionServer;
    void Record(int session, uint8_t id, const uint8_t* payload, std::size_t size);

    CameraModel& model_;
    StreamSource& source_;
    const NetworkCameraOptions options_;
    NetworkFaults faults_;
    TftpFetcher fetcher_;
    std::vector<std::unique_ptr<NetworkResponder>> responders_;
    std::mutex sourceMutex_;
    std::atomic<uint32_t> frames_{0};
    std::unique_ptr<Announcer> announcer_;
    std::vector<std::unique_ptr<SessionServer>> servers_;
    mutable std::mutex requestsMutex_;
    std::vector<Request> requests_;
};

}  // namespace vcam
