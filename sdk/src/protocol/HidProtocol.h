// The protocol of a camera's HID interface: the command table over the HID transport (gets carry
// their selectors in their own request), plus the colour sensor's exposure, the RGB weight
// matrix, the data mode of the composite model (its "Rizaro" mode), the DSP switches, the
// upgrade commands and the reboot. It reads no stream.
#pragma once

#include <atomic>
#include <memory>

#include "CommandOperations.h"
#include "TransportProtocol.h"

class HidProtocol : public TransportProtocol {
public:
    // Payload bytes of one HID report.
    static constexpr int32_t kReportPayload = 61;
    // Largest RGB weight matrix: the report holds its two head bytes and the matrix.
    static constexpr int32_t kMaxWeightMatrix = kReportPayload - 2;

    // Owns a HID transport on the default bus when the session is a USB session; otherwise the
    // protocol has no transport and its operations fail.
    explicit HidProtocol(SessionInfo* session);
    // Owns the given transport (null: none).
    HidProtocol(SessionInfo* session, std::unique_ptr<IO> transport);
    ~HidProtocol() override;

    // Besides the command table of TransportProtocol, the lists MX_OPS_STREAM, MX_OPS_COLOUR and
    // MX_OPS_UPGRADE (CommandOperations.h).
    int OpenDevice() override;
    int CloseDevice() override;
    MX_OPS_STREAM(MX_DECLARE_OVERRIDE)
    // Data modes 0, 1, 2 and 10 have a record; any other is refused without sending.
    int SetDataMode(uint8_t mode) override;
    MX_OPS_COLOUR(MX_DECLARE_OVERRIDE)
    int SetProperty(uint32_t id, const void* value, int32_t extra) override;
    int GetProperty(uint32_t id, void* value, int32_t* size) override;
    MX_OPS_UPGRADE(MX_DECLARE_OVERRIDE)

    // The composite model's data mode, 100 to 102 in use (sent as mode - 99).
    int SetRizaroMode(int32_t mode);
    int GetRizaroMode(int32_t* mode);
    // count matrix bytes; at most kMaxWeightMatrix.
    int SetDeviceRgbWeightMatrix(const uint8_t* bytes, int32_t count);
    int SetDspStatus(const DspStatusRecord* record);
    // Not served over HID: -255.
    int GetDspStatus(DspStatusRecord* record);

    // The 64-byte group-7 record of a data mode; false when the mode has none.
    static bool DataModeRecord(uint8_t mode, uint8_t out[64]);

private:
    std::atomic<uint8_t> deviceSync_{0};
};
