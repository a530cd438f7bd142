#include "HIDIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "OwedWait.h"
#include "device/LogCustom.h"
#include "host/UsbBus.h"

namespace {
constexpr std::size_t kDumpBytes = 85;
}

// The input reports' side of the wait for owed answers.
class HIDIO::ReportLink : public AnswerLink {
public:
    explicit ReportLink(HIDIO& io) : io_(io) {}

    int SettleArrived() override {
        io_.SettleQueuedLocked();
        return 0;
    }
    int SettleNext(Clock::time_point until) override {
        uint8_t report[kReportSize];
        if (!io_.ReadAnswerLocked(report, until)) return kNothing;
        io_.SettleLocked(report);
        return 0;
    }

private:
    HIDIO& io_;
};

HIDIO::HIDIO(std::string busFolder, Timing timing)
    : busFolder_(std::move(busFolder)),
      timing_(timing),
      wait_(timing.wait ? timing.wait : std::make_shared<ReplyWait>()),
      owed_(timing.lateLimit) {}

HIDIO::HIDIO(std::string busFolder) : HIDIO(std::move(busFolder), Timing{}) {}

HIDIO::~HIDIO() {
    CloseDevice();
}

int HIDIO::OpenDevice(const IOOpenArgument& argument) {
    const auto* open = std::get_if<HidOpenArgument>(&argument);
    if (open == nullptr) {
        MX_LOG("open argument is not a HID open argument.\n");
        return -1;
    }
    char key[32];
    std::snprintf(key, sizeof key, "vid_%04x&pid_%04x", open->vid, open->pid);
    std::lock_guard<std::mutex> lock(cmdMutex_);
    if (hid_) return 0;
    const std::string folder = host::resolveBusFolder(busFolder_);
    for (const auto& name : host::listBus(folder)) {
        if (host::usbInterfaceOf(name) != host::UsbInterface::Hid) continue;
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.find(key) == std::string::npos) continue;
        if (!open->serial.empty() && host::usbSerialOf(name) != open->serial) continue;
        auto hid = std::make_unique<host::Hid>(folder);
        const int rc = hid->Open(name);
        if (rc != host::kBusOk) {
            MX_LOG("open imu error:%d\n", rc);
            continue;
        }
        MX_LOG("open imu ok:%d\n", 0);
        const auto& d = hid->Description();
        usage_ = d.usage;
        usagePage_ = d.usagePage;
        inputReportLength_ = d.inputReportLength;
        hid_ = std::move(hid);
        owed_.Clear();
        return 0;
    }
    return -1;
}

int HIDIO::CloseDevice() {
    std::unique_ptr<host::Hid> hid;
    {
        std::lock_guard<std::mutex> lock(cmdMutex_);
        hid.swap(hid_);
        owed_.Clear();
    }
    if (hid) hid->Close();
    return 0;
}

bool HIDIO::IsOpen() const {
    std::lock_guard<std::mutex> lock(cmdMutex_);
    return hid_ != nullptr;
}

std::string HIDIO::DevicePath() const {
    std::lock_guard<std::mutex> lock(cmdMutex_);
    return hid_ ? hid_->DevicePath() : std::string();
}

int HIDIO::StartStream() {
    MX_LOG("Not Support.\n");
    return -1;
}

int HIDIO::StopStream() {
    MX_LOG("Not Support.\n");
    return -1;
}

int HIDIO::ReadData(uint8_t*, uint32_t, uint32_t*) {
    MX_LOG("Not Support.\n");
    return -1;
}

int HIDIO::SetConnectStatus(uint8_t) {
    return 0;
}

int HIDIO::Write(const uint8_t report[kReportSize]) {
    std::lock_guard<std::mutex> lock(cmdMutex_);
    return WriteLocked(report);
}

int HIDIO::Read(uint8_t report[kReportSize]) {
    std::lock_guard<std::mutex> lock(cmdMutex_);
    return ReadLocked(report, timing_.readWait);
}

int HIDIO::WriteLocked(const uint8_t report[kReportSize], uint64_t* takenAfter) {
    if (!hid_) return -1;
    host::Hid::Report r;
    std::memcpy(r.data(), report, kReportSize);
    const int rc = hid_->Write(r, timing_.write, takenAfter);
    if (rc == host::kBusTimeout) {
        MX_LOG("WaitForSingleObject time out %d \n", rc);
    } else if (rc != host::kBusOk) {
        MX_LOG("GetOverlappedResult NG errorNo:%d\n", rc);
    }
    return rc;
}

int HIDIO::ReadLocked(uint8_t report[kReportSize], Clock::duration wait, uint64_t* number) {
    if (!hid_) {
        std::this_thread::sleep_for(wait);
        return -1;
    }
    host::Hid::Report r;
    const int rc = hid_->Read(&r, wait, number);
    if (rc == host::kBusClosed) {
        MX_LOG("ReadFile NG errorNo:%d\n", rc);
        // The device is gone: the attempt still takes its time, as a driver's failed read does.
        std::this_thread::sleep_for(wait);
    }
    if (rc != host::kBusOk) return -1;
    // The report lands in the caller's buffer only once it is whole.
    std::memcpy(report, r.data(), kReportSize);
    return 0;
}

bool HIDIO::ReadAnswerLocked(uint8_t report[kReportSize], Clock::time_point until, uint64_t* number) {
    const auto end = std::min<Clock::time_point>(until, wait_->Now() + timing_.readWait);
    return wait_->Until(end, [&](Clock::duration wait) { return ReadLocked(report, wait, number) == 0; });
}

void HIDIO::SettleLocked(const uint8_t report[kReportSize]) {
    if (report[0] == kMarker && owed_.Answered(report[1], wait_->Now())) {
        MX_LOG("late answer of cmdid:%d discarded.\n", report[1] & ~kGetBit);
    }
}

void HIDIO::SettleQueuedLocked() {
    if (!hid_) return;
    // Through the exchanges' wait, without waiting: a device that answers at once has them all
    // queued first.
    uint8_t report[kReportSize];
    while (ReadAnswerLocked(report, wait_->Now()))
        SettleLocked(report);
}

int HIDIO::GetLocked(const uint8_t report[kReportSize], uint8_t* payload, int32_t length, int* actual) {
    const uint8_t command = report[1];
    const int cmdId = command & ~kGetBit;
    // The answers already here settle their own requests; an earlier request of this command is
    // answered or given up (within the reads of a whole get) before this one goes, so that no
    // answer is taken for another's.
    ReportLink link(*this);
    const auto waitEnd = wait_->Now() + timing_.readWait * kReadAttempts * kCycles;
    if (settleOwed(owed_, command, link, *wait_, waitEnd) != 0) {
        MX_LOG("cmdid:%d an earlier request is still owed its answer: not sent.\n", cmdId);
        return kNoReply;
    }
    // Reports the device sent before it took this one (an answer sent twice, say) do not answer it.
    uint64_t takenAfter = 0;
    const int written = WriteLocked(report, &takenAfter);
    if (written != 0) return written;
    const OwedReplies::Ticket ticket = owed_.Sent(command, wait_->Now());
    uint8_t reply[kReportSize];
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // A cycle of reads is a deadline, however many reports of others arrive in it.
        const auto cycleEnd = wait_->Now() + timing_.readWait * kReadAttempts;
        while (wait_->Now() < cycleEnd) {
            uint64_t number = 0;
            if (!ReadAnswerLocked(reply, cycleEnd, &number)) continue;
            if (number <= takenAfter) {
                SettleLocked(reply);
                continue;
            }
            // An input report of the device's own, or an answer that settles another request.
            const auto answered = reply[0] == kMarker ? owed_.Answered(reply[1], wait_->Now()) : std::nullopt;
            if (reply[0] != kMarker || reply[1] != command) {
                MX_LOG("cmdid:%d skipped report %02X %02X %02X.\n", cmdId, reply[0], reply[1], reply[2]);
                continue;
            }
            if (answered != ticket) {
                MX_LOG("cmdid:%d answer nobody asked for discarded.\n", cmdId);
                continue;
            }
            *actual = reply[2];
            const int32_t n = std::min({int32_t(reply[2]), kMaxPayload, length});
            if (n > 0) std::memcpy(payload, reply + 3, std::size_t(n));
            if (*actual > n) MX_LOG("cmdid:%d reply count:%d cut to %d.\n", cmdId, *actual, n);
            return 0;
        }
        MX_LOG("cmdid:%d no reply, resend %02X %02X %02X %02X %02X\n", cmdId, report[0], report[1], report[2],
               report[3], report[4]);
        const int rc = WriteLocked(report);
        // A device that is gone answers no more. A re-send that failed otherwise leaves the answer
        // to an earlier sending to come: a busy machine may hold the device up past the write's
        // time-out, and a re-send that timed out may still be taken.
        if (rc == host::kBusClosed) return rc;
        // The re-sent request is answered too, after this exchange if not in it.
        if (rc != host::kBusRefused) owed_.Resent(ticket, wait_->Now());
    }
    return kNoReply;
}

int HIDIO::SetCmd(int32_t cmdId, uint8_t* payload, int32_t length, int32_t, int32_t direction) {
    if (length < 0 || (payload == nullptr && length > 0) || (direction != kCmdSet && direction != kCmdGet)) {
        MX_LOG("cmdid:%d length:%d direction:%d is invalid.\n", cmdId, length, direction);
        return -1;
    }
    std::lock_guard<std::mutex> lock(cmdMutex_);
    const bool get = direction == kCmdGet;
    const uint8_t command = static_cast<uint8_t>(cmdId | (get ? kGetBit : 0));
    uint8_t report[kReportSize] = {kMarker, command, static_cast<uint8_t>(length)};
    const int32_t sent = std::min(length, kMaxPayload);
    if (sent > 0) std::memcpy(report + 3, payload, std::size_t(sent));

    int actual = 0;
    const int result = get ? GetLocked(report, payload, length, &actual) : WriteLocked(report);
    if (result < 0) {
        const bool quiet = !get && ((cmdId == 5 && length >= 1 && payload[0] == 1) ||
                                    (cmdId == 21 && length >= 2 && payload[0] == 3 && payload[1] == 1));
        if (!quiet) {
            char dump[3 * kDumpBytes + 1];
            LogCustom::hexDump(payload, std::min<std::size_t>(std::size_t(length), kDumpBytes), dump);
            MX_LOG("ret:%d cmdid:%d %s length:%d actual_length:%d buf:%s\n", result, cmdId,
                   get ? "GET" : "SET", length, actual, dump);
        }
    }
    return result;
}
