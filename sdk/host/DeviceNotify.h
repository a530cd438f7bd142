// Arrival and removal of devices on the virtual USB bus, watched with inotify on the bus folder.
// The callback runs on the watcher's own thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace host {

class DeviceNotify {
public:
    struct Change {
        bool removed = false;
        std::string devicePath;  // the device's name on the bus
    };
    using Callback = std::function<void(const Change&)>;

    // busFolder empty: the default bus (usbBusFolder()).
    explicit DeviceNotify(std::string busFolder = {});
    ~DeviceNotify();
    DeviceNotify(const DeviceNotify&) = delete;
    DeviceNotify& operator=(const DeviceNotify&) = delete;

    // Creates the bus folder when missing, watches it and starts the thread. 0, or -errno.
    // Devices already attached are not reported.
    int Start(Callback callback);
    // Stops and joins the thread; no callback runs afterwards.
    void Stop();
    bool IsRunning() const;
    const std::string& Folder() const { return folder_; }

private:
    class Watcher;
    const std::string folder_;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace host
