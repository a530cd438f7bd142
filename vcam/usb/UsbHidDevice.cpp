/*
 * Puts the camera model's HID interface on the virtual bus: a Listener thread accepts host sockets
 * on the port and starts one Connection thread per socket. Each connection waits for a request,
 * but never past the time its next queued answer is due, and then sends the input reports that
 * have come due. An output report goes to the model, is acknowledged, and the model's answer is
 * queued in an AnswerQueue, shaped by the HID faults. attachMutex_ serializes Attach and Detach,
 * and connectionsMutex_ guards the connection list that the listener and ConnectionCount share.
 */
#include "UsbHidDevice.h"

#include <sys/socket.h>

#include <algorithm>

#include "UsbCameraDevice.h"
#include "host/UsbBus.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"

namespace vcam {

namespace bus = host::bus;

namespace {
// Bounds every wait, so the stop flag and the followed video device are checked at least every 20
// ms.
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr auto kMessageIdle = std::chrono::milliseconds(2000);
constexpr auto kWriteIdle = std::chrono::milliseconds(2000);

std::string pathOf(const CameraModel& model, const bus::Description& d) {
    return host::makeUsbDevicePath(d.vid, d.pid, model.Serial(), host::UsbInterface::Hid);
}
}  // namespace

// One host connection: requests answered in order, input reports sent when due.
class UsbHidDevice::Connection : public StoppableThread {
public:
    Connection(host::UniqueFd fd, UsbHidDevice& owner)
        : StoppableThread("UsbHidConnection"), fd_(std::move(fd)), owner_(owner) {}
    ~Connection() override {
        Shutdown();
        StopAndJoin();
    }
    void Shutdown() { ::shutdown(fd_.get(), SHUT_RDWR); }
    bool Finished() const { return finished_.load(); }

protected:
    void Run() override {
        auto running = [this] { return isRunning(); };
        std::vector<uint8_t> payload;
        while (isRunning()) {
            // The wait runs until the next answer is due, clamped to 0..20 ms: an answer due in 7
            // ms gives a 7 ms wait, and an overdue one gives 0, so the socket is only polled.
            auto wait = kSlice;
            if (const auto next = answers_.NextDue()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
                wait = std::clamp(left, std::chrono::milliseconds(0), kSlice);
            }
            if (host::waitReadable(fd_.get(), wait)) {
                bus::Head head;
                // The running predicate lets a stop request cut a slow read short; any result
                // other than Ok, or a failed Serve, ends the connection.
                if (host::readMessage(fd_.get(), &head, &payload, kMessageIdle, kMessageIdle, running) !=
                        host::IoResult::Ok ||
                    !Serve(head, payload)) {
                    break;
                }
            }
            if (!SendDue()) break;
        }
        // Set only after the loop, so the listener reaps the connection only once its thread is
        // past all socket use.
        finished_.store(true);
    }

private:
    bool Serve(const bus::Head& head, const std::vector<uint8_t>& payload) {
        if (head.kind == bus::kDescribe) {
            const auto d = bus::encodeDescription(owner_.Describe());
            return Reply(head, bus::kStatusOk, d.data(), d.size());
        }
        // Any other kind is refused, but the connection stays open.
        if (head.kind != bus::kHidOutput) return Reply(head, bus::kStatusRefused);
        HidFaults& faults = owner_.Faults();
        // The size must match exactly, because the payload is copied into a fixed-size HidReport.
        if (payload.size() != kHidReportSize || faults.refuseReports.load()) {
            return Reply(head, bus::kStatusRefused);
        }
        // The camera takes the report before it acknowledges it; its answer follows the
        // acknowledgement.
        HidReport report;
        std::copy(payload.begin(), payload.end(), report.begin());
        const auto answer = owner_.Model().Hid(report);
        owner_.OnReport();
        // The model has already taken the report and it is already counted, even if this
        // acknowledgement fails; a failed write ends the connection.
        if (!Reply(head, bus::kStatusOk)) return false;
        // Without an answer, or with replies muted, the host gets only the acknowledgement.
        if (!answer || faults.muteReplies.load()) return true;
        const auto when =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(faults.replyDelayMs.load());
        // The stray report carries the request's command byte, is queued plainly and is due at the
        // same time, ahead of the real answer.
        if (faults.strayReportFirst.load()) {
            HidReport stray{};
            stray[0] = 0x01;  // an inertial sample: no marker
            stray[1] = (*answer)[1];
            answers_.AddPlain(std::vector<uint8_t>(stray.begin(), stray.end()), when);
        }
        if (faults.otherReplyFirst.load()) {
            HidReport other = *answer;
            // With command byte 0x05, the decoy claims 0x06 with the get bit set, and every byte
            // from index 3 on is 0xEE.
            other[1] = uint8_t(((*answer)[1] + 1) | kHidGetBit);
            std::fill(other.begin() + 3, other.end(), 0xEE);
            answers_.AddPlain(std::vector<uint8_t>(other.begin(), other.end()), when);
        }
        HidReport right = *answer;
        if (faults.overCount.load()) right[2] = 0xFF;
        // The answer is keyed by the command byte without its top bit, and the answer faults
        // decide whether it is dropped, repeated, delayed or reordered.
        answers_.Add(right[1] & 0x7F, std::vector<uint8_t>(right.begin(), right.end()), when, faults.answers);
        return true;
    }

    // Sends the input reports whose time has come; the reports of one answer in one write.
    bool SendDue() {
        return answers_.SendDue(std::chrono::steady_clock::now(), [this](const std::vector<uint8_t>& reports) {
            std::vector<uint8_t> messages;
            // Splits the concatenated reports into report-sized messages, each with a fresh
            // sequence number; a trailing partial report is skipped.
            for (std::size_t at = 0; at + kHidReportSize <= reports.size(); at += kHidReportSize) {
                const auto m = bus::encodeMessage(
                    bus::kHidInput, ++sequence_,
                    std::vector<uint8_t>(reports.begin() + long(at), reports.begin() + long(at + kHidReportSize)));
                messages.insert(messages.end(), m.begin(), m.end());
            }
            return host::writeFully(fd_.get(), messages.data(), messages.size(), kWriteIdle) == host::IoResult::Ok;
        });
    }

    bool Reply(const bus::Head& head, int32_t status, const uint8_t* data = nullptr, std::size_t size = 0) {
        // The reply keeps the request's tag and sets the reply bit in its kind, so the host can
        // pair it with its request.
        const auto message = bus::encodeMessage(uint8_t(head.kind | bus::kReplyBit), head.tag,
                                                bus::encodeReply(status, data, size));
        return host::writeFully(fd_.get(), message.data(), message.size(), kWriteIdle) == host::IoResult::Ok;
    }

    host::UniqueFd fd_;
    UsbHidDevice& owner_;
    std::atomic<bool> finished_{false};
    // Connection thread only.
    AnswerQueue answers_;
    uint32_t sequence_ = 0;
};

class UsbHidDevice::Listener : public StoppableThread {
public:
    explicit Listener(UsbHidDevice* owner) : StoppableThread("UsbHidListener"), owner_(owner) {}
    ~Listener() override { StopAndJoin(); }

protected:
    void Run() override {
        owner_->ListenLoop([this] { return isRunning(); });
    }

private:
    UsbHidDevice* owner_;
};

UsbHidDevice::UsbHidDevice(CameraModel& model, UsbHidOptions options)
    : model_(model),
      folder_(host::resolveBusFolder(options.busFolder)),
      description_([&] {
          bus::Description d;
          const CameraModelInfo* info = cameraModelOfType(model.DeviceType());
          d.vid = info != nullptr ? info->vid : 0;
          d.pid = info != nullptr ? info->pid : 0;
          d.interfaceClass = bus::kClassHid;
          d.friendlyName = options.friendlyName;
          d.serial = model.Serial();
          d.usagePage = kUsagePage;
          d.usage = kUsage;
          d.inputReportLength = kHidReportSize;
          d.outputReportLength = kHidReportSize;
          return d;
      }()),
      port_(folder_, pathOf(model, description_)) {
    devicePath_ = pathOf(model, description_);
}

UsbHidDevice::~UsbHidDevice() {
    Detach();
}

void UsbHidDevice::FollowUnplugOf(const UsbCameraDevice* video) {
    follow_.store(video);
}

int UsbHidDevice::Attach() {
    std::lock_guard<std::mutex> lock(attachMutex_);
    // Attaching an attached device is a no-op that returns 0.
    if (port_.Attached()) return 0;
    // Joins a listener left over from an earlier attach, for instance one that stopped when video
    // was unplugged.
    listener_.reset();
    const int rc = port_.Attach();
    if (rc != 0) return rc;
    listener_ = std::make_unique<Listener>(this);
    listener_->Start();
    return 0;
}

void UsbHidDevice::Detach() {
    std::lock_guard<std::mutex> lock(attachMutex_);
    listener_.reset();  // stops and joins; the socket leaves the bus on its way out
    port_.Close();
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> guard(connectionsMutex_);
        // The list is swapped out under the lock and destroyed outside it; each destructor shuts
        // its socket and joins its thread.
        connections.swap(connections_);
    }
    connections.clear();
}

std::size_t UsbHidDevice::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    // Finished connections that are still waiting to be reaped are not counted.
    return std::count_if(connections_.begin(), connections_.end(),
                         [](const std::unique_ptr<Connection>& c) { return !c->Finished(); });
}

void UsbHidDevice::ListenLoop(const std::function<bool()>& running) {
    while (running()) {
        const UsbCameraDevice* video = follow_.load();
        // When the followed video interface has left the bus, this interface leaves too.
        if (video != nullptr && !video->IsAttached()) break;
        if (host::waitReadable(port_.ListenFd(), kSlice)) {
            // A failed accept is ignored, and the loop simply tries again on its next pass.
            const int fd = ::accept4(port_.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                auto connection = std::make_unique<Connection>(host::UniqueFd(fd), *this);
                connection->Start();
                std::lock_guard<std::mutex> lock(connectionsMutex_);
                connections_.push_back(std::move(connection));
            }
        }
        // Finished connections are moved out under the lock and joined when done goes out of
        // scope, after the lock has been released.
        std::vector<std::unique_ptr<Connection>> done;
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            // The stable partition keeps live connections in their original order at the front.
            auto finished =
                std::stable_partition(connections_.begin(), connections_.end(),
                                      [](const std::unique_ptr<Connection>& c) { return !c->Finished(); });
            std::move(finished, connections_.end(), std::back_inserter(done));
            connections_.erase(finished, connections_.end());
        }
    }
    // Off the bus first, then every link ends.
    port_.Remove();
    // Links are only shut down here; their threads see the end of the link and are joined later,
    // by Detach or the destructor.
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    for (auto& connection : connections_)
        connection->Shutdown();
}

}  // namespace vcam
