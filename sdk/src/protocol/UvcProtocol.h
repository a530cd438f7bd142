// The protocol of USB cameras whose commands go through the UVC extension unit: the command
// table over the video transport, plus its own protocol properties.
#pragma once

#include <memory>
#include <string>

#include "TransportProtocol.h"

class UvcProtocol : public TransportProtocol {
public:
    // Room of the mode-list records when the caller gives none.
    static constexpr int32_t kOutModeListRoom = 34;
    static constexpr int32_t kDepthRangeListRoom = 11;

    // Owns a video transport on the default bus when the session is a USB session with the
    // video transport kind; otherwise the protocol has no transport and its operations fail.
    explicit UvcProtocol(SessionInfo* session);
    // Owns the given transport (null: none).
    UvcProtocol(SessionInfo* session, std::unique_ptr<IO> transport);
    ~UvcProtocol() override;

    int OpenDevice() override;
    int CloseDevice() override;
    int StartStream() override;
    int StopStream() override;
    int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) override;
    int SetProperty(uint32_t id, const void* value, int32_t extra) override;
    int GetProperty(uint32_t id, void* value, int32_t* size) override;

    int SetRangeOffset(const RangeOffsetRecord* record);
    int GetTalDelay(TalDelayRecord* record);
    int SetDspStatus(const DspStatusRecord* record);
    int GetDspStatus(DspStatusRecord* record);
};
