// A camera's video interface of its own on a private bus, for the USB replies entry and the seed
// writer: it describes nothing by itself; every request the host sends goes to its answer function,
// whose bytes it writes back as they are, and which may end the link.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/BusMessage.h"
#include "host/BusSocket.h"
#include "platforms/IO.h"

namespace morvexfuzz {

class VideoPeer {
public:
    struct Answer {
        std::vector<uint8_t> bytes;  // written to the host as they are
        bool end = false;            // the link ends once they are written
    };
    using AnswerFn =
        std::function<Answer(const host::bus::Head& request, const std::vector<uint8_t>& payload)>;

    // Listens on busFolder under the device path of a VEXA_N camera with serial number "FUZZ".
    VideoPeer(const std::string& busFolder, AnswerFn answer);
    ~VideoPeer();
    VideoPeer(const VideoPeer&) = delete;
    VideoPeer& operator=(const VideoPeer&) = delete;
    bool listening() const { return listener_.valid(); }
    const std::string& devicePath() const { return devicePath_; }

private:
    void run();
    void serve(int fd);

    AnswerFn answer_;
    std::string devicePath_;
    host::UniqueFd listener_;
    host::UniqueFd wakeRead_;  // readable once the peer is to stop
    host::UniqueFd wakeWrite_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The host's side, as a session drives a USB camera: open (description and stream format), start,
// a set and a few gets over the extension unit, stop and close, through the real video transport.
// takeSamples runs after the start and after the commands, with the transport.
void driveVideoHost(const std::string& busFolder, const std::string& devicePath,
                    const std::function<void(IO& transport)>& takeSamples);

}  // namespace morvexfuzz
