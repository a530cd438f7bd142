#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "model/CameraModel.h"
#include "morvex_api.h"
#include "usb/UsbHidDevice.h"

namespace morvexfuzz {

// The bytes a host writes to the virtual camera's HID interface on a private bus (bus messages:
// output reports and other requests), then the host stops writing and reads the camera's answers
// until the camera ends the connection.
int hidCamera(const uint8_t* data, std::size_t size) {
    if (size > (64u << 10)) return 0;  // more than the socket holds unread
    TempFolder bus;
    if (bus.path().empty()) return 0;
    vcam::CameraModel model(VEXA_K, "FUZZ");
    vcam::UsbHidOptions options;
    options.busFolder = bus.path();
    vcam::UsbHidDevice device(model, options);
    if (device.Attach() != 0) return 0;
    const int fd = host::connectBusSocket(bus.path(), device.DevicePath());
    if (fd < 0) return 0;
    const host::UniqueFd hostEnd(fd);
    host::writeFully(hostEnd.get(), data, size, std::chrono::milliseconds(500));
    ::shutdown(hostEnd.get(), SHUT_WR);
    uint8_t sink[4096];
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (host::waitReadable(hostEnd.get(), std::chrono::milliseconds(5)))
            ended = ::read(hostEnd.get(), sink, sizeof sink) <= 0;
    }
    check(ended, "the camera ends a connection whose host stopped writing");
    device.Detach();
    return 0;
}

}  // namespace morvexfuzz
