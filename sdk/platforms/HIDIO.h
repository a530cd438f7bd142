// The HID transport: commands travel as 64-byte output reports {0xAA, command id (bit 7 set for
// a get), length, payload} and a get's answer comes back as an input report of the same layout.
// There is no stream.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "IO.h"
#include "OwedReplies.h"
#include "ReplyWait.h"
#include "host/Hid.h"

class HIDIO : public IO {
public:
    static constexpr uint8_t kMarker = 0xAA;
    static constexpr uint8_t kGetBit = 0x80;
    static constexpr std::size_t kReportSize = host::Hid::kReportSize;
    static constexpr int32_t kMaxPayload = int32_t(kReportSize) - 3;
    static constexpr int kReadAttempts = 10;
    static constexpr int kCycles = 5;
    // A get that no report answered.
    static constexpr int kNoReply = -2;

    struct Timing {
        std::chrono::milliseconds write{200};      // the device takes a report
        std::chrono::microseconds readWait{10000};  // one read attempt; a cycle is kReadAttempts of them
        std::chrono::milliseconds lateLimit{2000};  // an answer later than this after its report never comes
        // The clock and the wait of the command exchanges; empty: the plain ones.
        std::shared_ptr<ReplyWait> wait;
    };

    // busFolder empty: the default bus.
    explicit HIDIO(std::string busFolder = {});
    HIDIO(std::string busFolder, Timing timing);
    ~HIDIO() override;

    int OpenDevice(const IOOpenArgument& argument) override;
    int CloseDevice() override;
    int StartStream() override;
    int StopStream() override;
    // A set sends one report; a get sends one and waits for the input report that answers it,
    // re-sending between cycles of reads. A device answers each report of a command in order,
    // but may answer commands late or not at all: a get is sent only once no earlier request of
    // its command is owed an answer (it waits up to its own cycles of reads for that, else fails
    // unsent), so an answer owed to an earlier get (or to one of its re-sends) is discarded,
    // never taken as this one's. The reply's count is bounded by the report and by length. 0, or
    // a negative value.
    int SetCmd(int32_t cmdId, uint8_t* payload, int32_t length, int32_t length2, int32_t direction) override;
    int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) override;
    int SetConnectStatus(uint8_t status) override;

    // One output report: 0, or a negative value.
    int Write(const uint8_t report[kReportSize]);
    // One input report, waiting up to one read attempt: 0 when one arrived, -1 otherwise.
    int Read(uint8_t report[kReportSize]);

    bool IsOpen() const;
    std::string DevicePath() const;
    uint16_t UsagePage() const { return usagePage_.load(); }
    uint16_t InputReportLength() const { return inputReportLength_.load(); }

private:
    using Clock = ReplyWait::Clock;
    class ReportLink;

    // takenAfter, number: see host::Hid::Write and Read.
    int WriteLocked(const uint8_t report[kReportSize], uint64_t* takenAfter = nullptr);
    int ReadLocked(uint8_t report[kReportSize], Clock::duration wait, uint64_t* number = nullptr);
    // One read attempt of an exchange, through the exchanges' wait: until `until`, at most one
    // read's wait. Whether a report came.
    bool ReadAnswerLocked(uint8_t report[kReportSize], Clock::time_point until, uint64_t* number = nullptr);
    // One get exchange of report: its answer's payload into payload (at most length bytes), the
    // count it claimed into actual.
    int GetLocked(const uint8_t report[kReportSize], uint8_t* payload, int32_t length, int* actual);
    // An input report that answers no request of this exchange settles the one it answers, if any.
    void SettleLocked(const uint8_t report[kReportSize]);
    // Reports already queued settle the requests they answer: none is kept.
    void SettleQueuedLocked();

    const std::string busFolder_;
    const Timing timing_;
    const std::shared_ptr<ReplyWait> wait_;  // used under cmdMutex_
    // One command exchange (its write and the reads of its answer) at a time; also guards hid_.
    mutable std::mutex cmdMutex_;
    std::unique_ptr<host::Hid> hid_;
    OwedReplies owed_;  // guarded by cmdMutex_
    std::atomic<uint16_t> usage_{0};
    std::atomic<uint16_t> usagePage_{0};
    std::atomic<uint16_t> inputReportLength_{0};
};
