/*
 * Runs one fuzz input against a camera-side connection over a Unix socket pair: the input is
 * written from the host end, the host's write half is shut, and the host then drains replies until
 * the connection reports it has finished or five seconds pass. Owner gives the connection a fixed
 * description with two 1920x1080 30 fps formats and extension unit 4, plus callbacks that do
 * nothing. The owner, source and faults are static, so every input shares them, while each input
 * gets a fresh model and connection. The entry fails when the camera has not ended the link by the
 * deadline.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "FuzzEntries.h"
#include "TinySource.h"
#include "host/BusSocket.h"
#include "model/CameraModel.h"
#include "morvex_api.h"
#include "usb/UsbConnection.h"
#include "usb/UsbFaults.h"

namespace morvexfuzz {

namespace bus = host::bus;

namespace {

class Owner : public vcam::UsbConnectionOwner {
public:
    Owner() {
        description_.vid = 0x1234;
        description_.pid = 0x0101;
        description_.interfaceClass = bus::kClassVideo;
        description_.formats = {{bus::kFourccMjpg, 1920, 1080, 30}, {bus::kFourccH264, 1920, 1080, 30}};
        description_.extensionUnits = {4};
    }
    const bus::Description& Describe() const override { return description_; }
    uint8_t ExtensionUnit() const override { return 4; }
    std::chrono::microseconds FramePeriod() const override { return std::chrono::microseconds(500); }
    std::mutex& SourceMutex() override { return sourceMutex_; }
    bool OnSampleSent() override { return true; }
    void OnRequest(uint8_t) override {}

private:
    bus::Description description_;
    std::mutex sourceMutex_;
};

}  // namespace

// The bytes a host writes to the camera's end of one connection, then the host stops writing and
// reads whatever the camera answers until the camera ends the link.
int busCamera(const uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;  // more than the socket holds unread
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    host::UniqueFd hostEnd(fds[1]);
    // Static, so the owner's source mutex and description stay the same across inputs.
    static Owner owner;
    static TinySource source;
    static vcam::UsbFaults faults;
    vcam::CameraModel model(VEXA_N, "FUZZ");
    {
        vcam::UsbConnection connection(host::UniqueFd(fds[0]), owner, model, source, faults);
        connection.Start();
        host::writeFully(hostEnd.get(), data, size, std::chrono::milliseconds(500));
        ::shutdown(hostEnd.get(), SHUT_WR);
        uint8_t sink[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (host::waitReadable(hostEnd.get(), std::chrono::milliseconds(5))) {
                // Keeps reading while data arrives, so the camera never waits on a full socket;
                // Finished is only asked once nothing came within 5 ms or the read returned 0 or
                // an error.
                if (::read(hostEnd.get(), sink, sizeof sink) > 0) continue;
            }
            if (connection.Finished()) break;
        }
        check(connection.Finished(), "the camera ends a link whose host stopped writing");
    }
    return 0;
}

}  // namespace morvexfuzz
