/*
 * Checks that DeviceDetect turns bus changes into DeviceChangeEvent reports for its Notifier,
 * keeping only paths with the maker's ids and an interface that fits the product. It also checks
 * that DeviceNotify reports only sockets that appear in or leave the bus folder.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "host/BusSocket.h"
#include "host/DeviceNotify.h"
#include "host/UsbBus.h"
#include "platforms/DeviceDetect.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

namespace {

// Records every event under a mutex, since reports may come from a thread other than the test's;
// events() hands back a copy taken under the same lock.
class RecordingNotifier : public DeviceDetect::Notifier {
public:
    bool OnDeviceChange(const DeviceChangeEvent& event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        return true;
    }
    std::vector<DeviceChangeEvent> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<DeviceChangeEvent> events_;
};

}  // namespace

TEST(DeviceDetectTest, OneArrivalAndOneRemovalWithThePathWhileListening) {
    TempBus bus;
    RecordingNotifier notifier;
    DeviceDetect detect(bus.path());
    ASSERT_TRUE(detect.Initialize(&notifier));
    EXPECT_TRUE(detect.Initialize(&notifier));  // already watching

    std::string path;
    {
        vcam::VirtualUsbCamera camera(bus.path(), VEXA_N, "SN7");
        ASSERT_EQ(camera.attachResult, 0);
        path = camera.device.DevicePath();
        ASSERT_TRUE(eventually([&] { return notifier.events().size() == 1; }));
    }
    // Leaving the block destroys the camera, which must bring the removal event.
    ASSERT_TRUE(eventually([&] { return notifier.events().size() == 2; }));
    const auto events = notifier.events();
    // The arrival carries removed 0 and the removal 1, both with the camera's own path and the ids
    // that path holds.
    EXPECT_EQ(events[0].removed, 0);
    EXPECT_EQ(events[1].removed, 1);
    for (const auto& e : events) {
        EXPECT_EQ(e.devicePath, path);
        EXPECT_EQ(e.kind, kChangeVideo);
        EXPECT_EQ(e.vid, 0x3A9C);
        EXPECT_EQ(e.pid, 0x0101);
    }
}

TEST(DeviceDetectTest, ClassifiesChangesByIdsAndInterface) {
    // Each case: a device path, whether it must be reported, and the kind expected when it is.
    const struct {
        const char* path;
        bool reported;
        int32_t kind;
    } cases[] = {
        {"usb#vid_3a9c&pid_0103&mi_00#A#video", true, kChangeVideo},
        {"usb#vid_3a9c&pid_0104&mi_02#A#hid", true, kChangeHidControl},
        {"usb#vid_3a9c&pid_0103&mi_02#A#hid", false, 0},    // HID of a camera: not the control device
        {"usb#vid_0c45&pid_1505&mi_00#A#video", false, 0},  // not the maker's vendor id
        {"usb#vid_3a9c&pid_0101&mi_00#A", false, 0},        // no interface
        {"something else", false, 0},
        {R"(\\?\usb#vid_3a9c&pid_0101&mi_00#6&2c0f&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)",
         true, kChangeVideo},
    };
    // Each case gets a fresh bus, notifier and detector, so its events are counted alone.
    for (const auto& c : cases) {
        RecordingNotifier notifier;
        TempBus bus;
        DeviceDetect detect(bus.path());
        ASSERT_TRUE(detect.Initialize(&notifier));
        // Called directly with true, which arrives as removed 1; it returns true whether or not
        // the path is reported.
        EXPECT_TRUE(detect.OnDeviceChange(true, c.path));
        const auto events = notifier.events();
        ASSERT_EQ(events.size(), c.reported ? 1u : 0u) << c.path;
        if (c.reported) {
            EXPECT_EQ(events[0].kind, c.kind) << c.path;
            EXPECT_EQ(events[0].removed, 1);
            EXPECT_EQ(events[0].devicePath, c.path);
        }
    }
}

TEST(DeviceNotifyTest, ReportsSocketsOnlyAndStopsCleanly) {
    TempBus bus;
    std::mutex mutex;
    std::vector<host::DeviceNotify::Change> changes;
    host::DeviceNotify notify(bus.path());
    ASSERT_EQ(notify.Start([&](const host::DeviceNotify::Change& c) {
        std::lock_guard<std::mutex> lock(mutex);
        changes.push_back(c);
    }),
              0);
    EXPECT_TRUE(notify.IsRunning());
    {
        // Neither the dot-named socket nor the plain file may be reported; only the dev#video
        // socket counts.
        host::UniqueFd hidden(host::listenBusSocket(bus.path(), ".private"));   // ignored
        std::FILE* f = std::fopen((bus.path() + "/plain#video").c_str(), "w");  // not a socket
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        host::UniqueFd device(host::listenBusSocket(bus.path(), "dev#video"));
        ASSERT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !changes.empty();
        }));
        ::unlink((bus.path() + "/dev#video").c_str());
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return changes.size() >= 2;
    }));
    notify.Stop();
    std::lock_guard<std::mutex> lock(mutex);
    // Exactly two changes after Stop, both naming the socket relative to the bus folder.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].removed);
    EXPECT_EQ(changes[0].devicePath, "dev#video");
    EXPECT_TRUE(changes[1].removed);
    EXPECT_EQ(changes[1].devicePath, "dev#video");
}
