/*
 * Opens a HID interface on the bus through a BusConnection, checks its description and queues its
 * input reports for Read. Open connects, asks for the description with kDescribe and refuses a
 * class other than HID. It then clears the queue and the message count and installs OnMessage as
 * the message handler. OnMessage numbers every message under queueMutex_ and appends input reports
 * to a bounded deque. Read waits on queued_ for that deque, and Write sends each output report as
 * a request on the same connection.
 */
#include "Hid.h"

#include <algorithm>
#include <cctype>

#include "UsbBus.h"

namespace host {

namespace {
// The ids of a bus device path: "vid_" and "pid_" followed by four hexadecimal digits.
uint16_t idAfter(const std::string& path, const char* key) {
    // Lower-cased so that "VID_" matches as well as "vid_"; for example "...VID_3A9C&PID_0101..."
    // gives 0x3a9c for "vid_".
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto at = lower.find(key);
    // The key takes 4 characters and the id 4 more; a missing, short or non-hex id yields 0.
    if (at == std::string::npos || at + 8 > lower.size()) return 0;
    const std::string digits = lower.substr(at + 4, 4);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return 0;
    return static_cast<uint16_t>(std::stoul(digits, nullptr, 16));
}
}  // namespace

Hid::Hid(std::string busFolder) : busFolder_(resolveBusFolder(busFolder)) {}

Hid::~Hid() {
    Close();
}

std::vector<Hid::Interface> Hid::Enumerate(const std::string& busFolder, std::chrono::milliseconds timeout) {
    const std::string folder = resolveBusFolder(busFolder);
    std::vector<Interface> found;
    // listBus returns names in sorted order, which is why the result is sorted by path.
    for (const auto& name : listBus(folder)) {
        if (usbInterfaceOf(name) != UsbInterface::Hid) continue;
        Interface i;
        i.path = name;
        i.vid = idAfter(name, "vid_");
        i.pid = idAfter(name, "pid_");
        BusConnection connection;
        std::vector<uint8_t> reply;
        bus::Description d;
        // The ids from the path are replaced by the described ones only when connecting,
        // describing and decoding all succeed and the class is HID; otherwise the entry keeps its
        // path ids and zero capabilities.
        if (connection.Connect(folder, name) == kBusOk &&
            connection.Request(bus::kDescribe, {}, &reply, timeout) == kBusOk &&
            bus::decodeDescription(reply.data(), reply.size(), &d) && d.interfaceClass == bus::kClassHid) {
            i.vid = d.vid;
            i.pid = d.pid;
            i.usagePage = d.usagePage;
            i.usage = d.usage;
            i.inputReportLength = d.inputReportLength;
        }
        found.push_back(std::move(i));
    }
    return found;
}

int Hid::Open(const std::string& devicePath) {
    // Closing first means a failed Open leaves the object closed rather than on the previous
    // device.
    Close();
    // The name must be a single entry in the bus folder: not empty, no '/', and no leading '.'.
    if (!isBusEntryName(devicePath)) return kBusClosed;
    int rc = connection_.Connect(busFolder_, devicePath);
    if (rc != kBusOk) return rc;
    std::vector<uint8_t> reply;
    rc = connection_.Request(bus::kDescribe, {}, &reply, kDefaultRequestTimeout);
    bus::Description description;
    // Each check runs only while rc is still kBusOk, so the first failure decides the result.
    if (rc == kBusOk && !bus::decodeDescription(reply.data(), reply.size(), &description)) rc = kBusBadReply;
    if (rc == kBusOk && description.interfaceClass != bus::kClassHid) rc = kBusRefused;
    if (rc != kBusOk) {
        connection_.Close();
        return rc;
    }
    // The description and path change only after a successful open.
    description_ = std::move(description);
    devicePath_ = devicePath;
    {
        // The queue and count are reset before the handler is installed, so the first message of
        // this open is numbered 1.
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
        messages_ = 0;
    }
    connection_.SetMessageHandler(
        [this](uint8_t kind, uint32_t, std::vector<uint8_t>& payload) { OnMessage(kind, payload); });
    return kBusOk;
}

void Hid::OnMessage(uint8_t kind, const std::vector<uint8_t>& payload) {
    // Every message the connection hands over is counted, as the connection counts them.
    std::unique_lock<std::mutex> lock(queueMutex_);
    // Numbered before the kind test: gaps between report numbers are other device messages, and
    // the numbers line up with Write's takenAfter.
    const uint64_t number = ++messages_;
    if (kind != bus::kHidInput) return;
    // A report is always kReportSize bytes: a shorter one is zero-filled, a longer one cut.
    NumberedReport q{number, {}};
    std::copy_n(payload.begin(), std::min(payload.size(), q.report.size()), q.report.begin());
    // When the queue is full the oldest report is dropped, so the 64 newest are kept.
    if (queue_.size() == kQueueCapacity) queue_.pop_front();
    queue_.push_back(q);
    // The lock is released before notifying, so a woken reader can take it at once.
    lock.unlock();
    queued_.notify_all();
}

int Hid::Write(const Report& report, std::chrono::milliseconds timeout, uint64_t* takenAfter) {
    // The report goes as a 64-byte payload with no reply expected; takenAfter is passed on to the
    // connection.
    return connection_.Request(bus::kHidOutput, std::vector<uint8_t>(report.begin(), report.end()), nullptr,
                               timeout, takenAfter);
}

int Hid::Read(Report* report, std::chrono::steady_clock::duration timeout, uint64_t* number) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    // The reader thread wakes this wait only for new reports; a link that ends is noticed on
    // the next slice.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each wait lasts at most 20 ms; for example a 100 ms timeout on an idle link gives about five
    // waits, then kBusTimeout.
    while (queue_.empty()) {
        // kBusClosed is returned only for an empty queue: reports queued before the link ended are
        // still delivered.
        if (!connection_.IsConnected()) return kBusClosed;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return kBusTimeout;
        queued_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                             std::chrono::milliseconds(20)));
    }
    if (report != nullptr) *report = queue_.front().report;
    if (number != nullptr) *number = queue_.front().number;
    queue_.pop_front();
    return kBusOk;
}

std::size_t Hid::Flush() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    const std::size_t n = queue_.size();
    queue_.clear();
    return n;
}

std::size_t Hid::Queued() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.size();
}

void Hid::Close() {
    // Open and the destructor both call this. The queue is left as it is, and the next Open clears
    // it.
    connection_.SetMessageHandler(nullptr);
    connection_.Close();
}

}  // namespace host
