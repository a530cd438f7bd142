// An open USB camera that leaves the bus, through the exported functions: its removal is never
// forgotten, whatever its links do when it comes and however soon the application closes it.
#include <unistd.h>

#include <functional>
#include <string>

#include "UsbRoad.h"
#include "device/types.h"
#include "host/BusSocket.h"
#include "host/UsbBus.h"

namespace {

class RemovalRoad : public UsbRoad {
protected:
    RemovalRoad() : UsbRoad(VEXA_N, "SN-REMOVAL-1") {}

    static int stateOf(const std::string& uri) {
        MxDeviceInfo info{};
        for (uint32_t i = 0; Mx2_GetDeviceInfo(&info, i) == 0; ++i) {
            if (uri == info.uri) return info.state;
        }
        return 0;
    }
    // Hot-plug events are handled in the order they come: once a device put on the bus after
    // the camera left is listed, the camera's removal was handled.
    void waitForEventsSoFar() {
        const std::string marker =
            host::makeUsbDevicePath(kMakerVendorId, 0x0101, "SN-MARKER", host::UsbInterface::Video);
        host::UniqueFd socket(host::listenBusSocket(bus_.path(), marker));
        ASSERT_GE(socket.get(), 0);
        EXPECT_TRUE(eventually([&] { return stateOf(marker) == MX_DEVICE_STATE_PRESENT; }));
        ::unlink((bus_.path() + "/" + marker).c_str());
        EXPECT_TRUE(eventually([&] { return stateOf(marker) == 0; }));
    }
};

}  // namespace

TEST_F(RemovalRoad, AnOpenCameraThatLeftIsNotListedOnceClosed) {
    const std::string uri = camera_->device.DevicePath();
    // Each case: how the camera leaves the bus.
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        // Its socket goes and its links stay up: the removal comes while the link reads up.
        {"links stay up", [&] { ::unlink((bus_.path() + "/" + uri).c_str()); }},
        // Unplugged: the socket goes first, then the links close.
        {"unplugged", [&] { camera_->device.Detach(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(countDevices(), 1u);
        MxDeviceHandle handle = openFirst();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
        ASSERT_NE(readUntil(handle, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);

        c.leave();
        waitForEventsSoFar();
        EXPECT_EQ(Mx2_CloseDevice(handle), 0);
        EXPECT_EQ(stateOf(uri), 0) << "the camera that left is still listed";
        uint32_t count = 9;
        EXPECT_EQ(Mx2_GetDeviceCount(&count), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_NE(Mx2_OpenDevice(uri.c_str(), &handle), 0);

        // Plugged back in, it is listed again.
        camera_->device.Detach();
        ASSERT_EQ(camera_->device.Attach(), 0);
        ASSERT_TRUE(eventually([&] { return stateOf(uri) == MX_DEVICE_STATE_PRESENT; }));
    }
}
