// The camera's USB front: attaches a video interface to the virtual USB bus under the device
// path of its model and serial number, serves every host connection, and detaches (also by
// itself, as an unplug fault).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BusPort.h"
#include "UsbConnection.h"
#include "UsbFaults.h"
#include "device/StoppableThread.h"
#include "host/BusMessage.h"
#include "host/BusSocket.h"

namespace vcam {

class CameraModel;
class StreamSource;

struct UsbCameraOptions {
    std::string busFolder;  // empty: the default bus
    double fps = 30.0;
    std::string friendlyName = "Morvex ToF Camera";
};

class UsbCameraDevice : public UsbConnectionOwner {
public:
    static constexpr uint8_t kExtensionUnitId = 4;

    // The model and the source must outlive the device.
    UsbCameraDevice(CameraModel& model, StreamSource& source, UsbCameraOptions options);
    ~UsbCameraDevice() override;
    UsbCameraDevice(const UsbCameraDevice&) = delete;
    UsbCameraDevice& operator=(const UsbCameraDevice&) = delete;

    // Appears on the bus. 0, or -errno (-EEXIST when a live device has the same path).
    int Attach();
    // Leaves the bus: the socket goes, every host sees its connection end.
    void Detach();
    bool IsAttached() const { return attached_.load(); }

    const std::string& DevicePath() const { return devicePath_; }
    const std::string& BusFolder() const { return folder_; }
    UsbFaults& Faults() { return faults_; }
    uint32_t SamplesSent() const { return samples_.load(); }
    std::size_t ConnectionCount() const;
    // Kinds of the host requests served so far, in order (the latest 1024).
    std::vector<uint8_t> RequestJournal() const;

    // UsbConnectionOwner
    const host::bus::Description& Describe() const override { return description_; }
    uint8_t ExtensionUnit() const override { return kExtensionUnitId; }
    std::chrono::microseconds FramePeriod() const override { return period_; }
    std::mutex& SourceMutex() override { return sourceMutex_; }
    bool OnSampleSent() override;
    void OnRequest(uint8_t kind) override;

private:
    class Listener;
    void ListenLoop(const std::function<bool()>& running);
    void Unplug();
    // Takes the device's socket off the bus (once).
    void RemoveSocket();

    CameraModel& model_;
    StreamSource& source_;
    std::mutex sourceMutex_;  // the connections' producers render one at a time
    const std::string folder_;
    const std::chrono::microseconds period_;
    std::string devicePath_;
    host::bus::Description description_;
    UsbFaults faults_;

    std::mutex attachMutex_;  // Attach and Detach
    std::unique_ptr<BusPort> port_;
    std::unique_ptr<Listener> listener_;
    std::atomic<bool> attached_{false};
    std::atomic<bool> unplugRequested_{false};
    std::atomic<uint32_t> samples_{0};

    mutable std::mutex journalMutex_;
    std::vector<uint8_t> journal_;

    mutable std::mutex connectionsMutex_;
    std::vector<std::unique_ptr<UsbConnection>> connections_;
};

}  // namespace vcam
