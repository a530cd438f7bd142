/*
 * Builds the bus description at construction. Attach puts the BusPort on the bus and starts a
 * Listener thread. That thread accepts each host link into its own UsbConnection thread and reaps
 * the links whose host has left. The connections report back through OnSampleSent and OnRequest.
 * The samples_ count, shared by all connections, drives the unplug-after-frames fault. That fault
 * takes the socket off the bus and ends the listener loop, which then shuts every connection down.
 * Detach stops the listener, closes the port and destroys the connections.
 */
#include "UsbCameraDevice.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

#include "host/UsbBus.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"

namespace vcam {

namespace bus = host::bus;

namespace {
constexpr auto kSlice = std::chrono::milliseconds(50);

std::chrono::microseconds periodOf(double fps) {
    // Example: 30 fps gives 33333 µs; 0 fps is clamped to 0.1 and gives 10 s.
    const double clamped = std::clamp(fps, 0.1, 1000.0);
    return std::chrono::microseconds(static_cast<int64_t>(1e6 / clamped));
}
}  // namespace

class UsbCameraDevice::Listener : public StoppableThread {
public:
    explicit Listener(UsbCameraDevice* owner) : StoppableThread("UsbListener"), owner_(owner) {}
    ~Listener() override { StopAndJoin(); }

protected:
    void Run() override {
        owner_->ListenLoop([this] { return isRunning(); });
    }

private:
    UsbCameraDevice* owner_;
};

UsbCameraDevice::UsbCameraDevice(CameraModel& model, StreamSource& source, UsbCameraOptions options)
    : model_(model),
      source_(source),
      folder_(host::resolveBusFolder(options.busFolder)),
      period_(periodOf(options.fps)) {
    const CameraModelInfo* info = cameraModelOfType(model.DeviceType());
    description_.vid = info != nullptr ? info->vid : 0;
    description_.pid = info != nullptr ? info->pid : 0;
    description_.interfaceClass = bus::kClassVideo;
    // The description carries a whole frame rate of at least 1, so 29.97 becomes 29.
    const auto fps = static_cast<uint16_t>(std::clamp(options.fps, 1.0, 1000.0));
    description_.formats = {{bus::kFourccMjpg, 1920, 1080, fps}, {bus::kFourccH264, 1920, 1080, fps}};
    description_.extensionUnits = {kExtensionUnitId};
    description_.friendlyName = options.friendlyName;
    description_.serial = model.Serial();
    devicePath_ = host::makeUsbDevicePath(description_.vid, description_.pid, description_.serial,
                                          host::UsbInterface::Video);
    port_ = std::make_unique<BusPort>(folder_, devicePath_);
}

UsbCameraDevice::~UsbCameraDevice() {
    Detach();
}

int UsbCameraDevice::Attach() {
    std::lock_guard<std::mutex> lock(attachMutex_);
    if (attached_.load()) return 0;
    // -EINVAL when the model has no ids or the serial cannot name a device.
    if (const int rc = port_->Attach(); rc != 0) return rc;
    // Cleared before the listener starts, because a flag left set by an earlier unplug would end
    // the new loop at once.
    unplugRequested_.store(false);
    attached_.store(true);
    listener_ = std::make_unique<Listener>(this);
    listener_->Start();
    return 0;
}

void UsbCameraDevice::RemoveSocket() {
    port_->Remove();
    attached_.store(false);
}

void UsbCameraDevice::Unplug() {
    RemoveSocket();
    // Shutting each socket down wakes that connection's blocked I/O, so its thread ends and
    // reports Finished. The objects themselves are joined later, by reaping or by Detach.
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (auto& connection : connections_)
        connection->Shutdown();
}

void UsbCameraDevice::Detach() {
    std::lock_guard<std::mutex> lock(attachMutex_);
    listener_.reset();  // stops and joins; it unplugs on its way out
    port_->Close();
    std::vector<std::unique_ptr<UsbConnection>> connections;
    {
        std::lock_guard<std::mutex> guard(connectionsMutex_);
        // Swapped out under the lock, so the joins below run without holding connectionsMutex_ and
        // ConnectionCount is not blocked meanwhile.
        connections.swap(connections_);
    }
    connections.clear();  // each shuts its link down and joins
    // Cleared even though Unplug already did it, because Detach can run after a listener that
    // never started.
    attached_.store(false);
}

std::size_t UsbCameraDevice::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    return std::count_if(connections_.begin(), connections_.end(),
                         [](const std::unique_ptr<UsbConnection>& c) { return !c->Finished(); });
}

bool UsbCameraDevice::OnSampleSent() {
    // Counts samples across every connection of this device. Example: with a limit of 100, the
    // 100th sample sent removes the socket, and exchange ensures this happens only once.
    const uint32_t sent = samples_.fetch_add(1) + 1;
    const uint32_t limit = faults_.unplugAfterFrames.load();
    // The device leaves the bus before any host sees its link end.
    if (limit != 0 && sent >= limit && !unplugRequested_.exchange(true)) RemoveSocket();
    // False tells the calling connection to end its link after the unplug.
    return !unplugRequested_.load();
}

void UsbCameraDevice::OnRequest(uint8_t kind) {
    constexpr std::size_t kJournalSize = 1024;
    std::lock_guard<std::mutex> lock(journalMutex_);
    // When the journal is full, the oldest kind is dropped, so it holds the latest 1024.
    if (journal_.size() == kJournalSize) journal_.erase(journal_.begin());
    journal_.push_back(kind);
}

std::vector<uint8_t> UsbCameraDevice::RequestJournal() const {
    std::lock_guard<std::mutex> lock(journalMutex_);
    return journal_;
}

void UsbCameraDevice::ListenLoop(const std::function<bool()>& running) {
    while (running() && !unplugRequested_.load()) {
        // The wait is bounded by kSlice, so the stop and unplug flags are checked at least every
        // 50 ms.
        if (host::waitReadable(port_->ListenFd(), kSlice)) {
            const int fd = ::accept4(port_->ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                host::enlargeSocketBuffers(fd);
                auto connection =
                    std::make_unique<UsbConnection>(host::UniqueFd(fd), *this, model_, source_, faults_);
                connection->Start();
                std::lock_guard<std::mutex> lock(connectionsMutex_);
                connections_.push_back(std::move(connection));
            }
        }
        // Connections whose host went away are joined here.
        std::vector<std::unique_ptr<UsbConnection>> done;
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            // Live connections stay at the front in their accept order; the finished ones are
            // moved to the back.
            auto finished =
                std::stable_partition(connections_.begin(), connections_.end(),
                                      [](const std::unique_ptr<UsbConnection>& c) { return !c->Finished(); });
            // The finished connections are destroyed, and their threads joined, when done goes out
            // of scope, outside the lock.
            std::move(finished, connections_.end(), std::back_inserter(done));
            connections_.erase(finished, connections_.end());
        }
    }
    // Reached on a stop and on the unplug fault alike, so every host sees its link end.
    Unplug();
}

}  // namespace vcam
