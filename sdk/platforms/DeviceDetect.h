// USB hot-plug detection: arrival and removal of the maker's camera video interfaces and of the
// HID control interface, passed to a Notifier (the device manager) on the detector's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/DeviceNotify.h"

struct DeviceChangeEvent {
    int32_t removed = 0;  // 0 arrival, 1 removal
    int32_t kind = 0;     // 0 camera video interface, 1 HID control interface
    int32_t vid = 0;
    int32_t pid = 0;
    std::string devicePath;
};

enum DeviceChangeKind : int32_t { kChangeVideo = 0, kChangeHidControl = 1 };

class DeviceDetect {
public:
    class Notifier {
    public:
        virtual ~Notifier() = default;
        virtual bool OnDeviceChange(const DeviceChangeEvent& event);
    };

    // busFolder empty: the default bus.
    explicit DeviceDetect(std::string busFolder = {});
    virtual ~DeviceDetect();
    DeviceDetect(const DeviceDetect&) = delete;
    DeviceDetect& operator=(const DeviceDetect&) = delete;

    // Keeps the notifier (it must outlive the detector) and starts watching. True when watching.
    bool Initialize(Notifier* notifier);
    // One change of a device path: filters and classifies it and calls the notifier. Returns
    // true (the change was handled, whether or not it concerned us).
    bool OnDeviceChange(bool removed, const std::string& devicePath);

private:
    host::DeviceNotify notify_;
    std::mutex initMutex_;
    bool watching_ = false;  // guarded by initMutex_
    std::atomic<Notifier*> notifier_{nullptr};
};
