#include "UsbCameraDevice.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "host/UsbBus.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"

namespace vcam {

namespace bus = host::bus;

namespace {
constexpr auto kSlice = std::chrono::milliseconds(50);
std::atomic<uint32_t> attachCounter{0};

std::chrono::microseconds periodOf(double fps) {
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
    const auto fps = static_cast<uint16_t>(std::clamp(options.fps, 1.0, 1000.0));
    description_.formats = {{bus::kFourccMjpg, 1920, 1080, fps}, {bus::kFourccH264, 1920, 1080, fps}};
    description_.extensionUnits = {kExtensionUnitId};
    description_.friendlyName = options.friendlyName;
    description_.serial = model.Serial();
    devicePath_ = host::makeUsbDevicePath(description_.vid, description_.pid, description_.serial,
                                          host::UsbInterface::Video);
}

UsbCameraDevice::~UsbCameraDevice() {
    Detach();
}

int UsbCameraDevice::Attach() {
    std::lock_guard<std::mutex> lock(attachMutex_);
    if (attached_.load()) return 0;
    if (devicePath_.empty()) return -EINVAL;  // no model ids, or a serial that cannot name a device
    if (const int rc = host::ensureBusFolder(folder_); rc != 0) return -rc;

    // A socket of the same path left by a camera that ended without detaching is removed; a
    // live one keeps its place.
    const std::string path = folder_ + "/" + devicePath_;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        const int probe = host::connectBusSocket(folder_, devicePath_);
        if (probe >= 0) {
            ::close(probe);
            return -EEXIST;
        }
        ::unlink(path.c_str());
    }
    // Listen under a private name first, then appear under the device path in one step.
    const std::string privateName =
        ".attach-" + std::to_string(::getpid()) + "-" + std::to_string(attachCounter.fetch_add(1));
    ::unlink((folder_ + "/" + privateName).c_str());
    const int fd = host::listenBusSocket(folder_, privateName);
    if (fd < 0) return fd;
    host::UniqueFd listenFd(fd);
    if (::rename((folder_ + "/" + privateName).c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink((folder_ + "/" + privateName).c_str());
        return -err;
    }
    socketInode_.store(::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0);
    listenFd_ = std::move(listenFd);
    unplugRequested_.store(false);
    attached_.store(true);
    listener_ = std::make_unique<Listener>(this);
    listener_->Start();
    return 0;
}

void UsbCameraDevice::RemoveSocket() {
    // Only our own socket goes: a later device may have taken the path.
    const ino_t inode = socketInode_.exchange(0);
    const std::string path = folder_ + "/" + devicePath_;
    struct stat st {};
    if (inode != 0 && ::lstat(path.c_str(), &st) == 0 && st.st_ino == inode) ::unlink(path.c_str());
    attached_.store(false);
}

void UsbCameraDevice::Unplug() {
    RemoveSocket();
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (auto& connection : connections_)
        connection->Shutdown();
}

void UsbCameraDevice::Detach() {
    std::lock_guard<std::mutex> lock(attachMutex_);
    listener_.reset();  // stops and joins; it unplugs on its way out
    listenFd_.reset();
    std::vector<std::unique_ptr<UsbConnection>> connections;
    {
        std::lock_guard<std::mutex> guard(connectionsMutex_);
        connections.swap(connections_);
    }
    connections.clear();  // each shuts its link down and joins
    attached_.store(false);
}

std::size_t UsbCameraDevice::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    return std::count_if(connections_.begin(), connections_.end(),
                         [](const std::unique_ptr<UsbConnection>& c) { return !c->Finished(); });
}

bool UsbCameraDevice::OnSampleSent() {
    const uint32_t sent = samples_.fetch_add(1) + 1;
    const uint32_t limit = faults_.unplugAfterFrames.load();
    // The device leaves the bus before any host sees its link end.
    if (limit != 0 && sent >= limit && !unplugRequested_.exchange(true)) RemoveSocket();
    return !unplugRequested_.load();
}

void UsbCameraDevice::OnRequest(uint8_t kind) {
    constexpr std::size_t kJournalSize = 1024;
    std::lock_guard<std::mutex> lock(journalMutex_);
    if (journal_.size() == kJournalSize) journal_.erase(journal_.begin());
    journal_.push_back(kind);
}

std::vector<uint8_t> UsbCameraDevice::RequestJournal() const {
    std::lock_guard<std::mutex> lock(journalMutex_);
    return journal_;
}

void UsbCameraDevice::ListenLoop(const std::function<bool()>& running) {
    while (running() && !unplugRequested_.load()) {
        if (host::waitReadable(listenFd_.get(), kSlice)) {
            const int fd = ::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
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
            auto finished =
                std::stable_partition(connections_.begin(), connections_.end(),
                                      [](const std::unique_ptr<UsbConnection>& c) { return !c->Finished(); });
            std::move(finished, connections_.end(), std::back_inserter(done));
            connections_.erase(finished, connections_.end());
        }
    }
    Unplug();
}

}  // namespace vcam
