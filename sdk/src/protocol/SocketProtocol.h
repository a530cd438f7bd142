// The protocol of network cameras: the command table over the command channel of a SocketCtl
// (sets without reply, gets with their selectors inline), the raw stream from its data channel,
// and the commands only network cameras have: the network module's identity, the upgrade flag,
// the TAL delay, the range offset, the mode lists and the heartbeat.
#pragma once

#include <memory>

#include "TransportProtocol.h"
#include "platforms/SocketCtl.h"

class SocketProtocol : public TransportProtocol {
public:
    static constexpr uint32_t kPropUpgradeFlag = 0x0E000011;
    static constexpr uint32_t kPropDeviceSN = 0x0E000012;
    static constexpr uint32_t kPropMACAddr = 0x0E000013;
    static constexpr uint32_t kPropSoftVer = 0x0E000014;
    static constexpr uint32_t kPropIPAddr = 0x0E000015;
    static constexpr uint32_t kPropSubnetMask = 0x0E000016;
    static constexpr uint32_t kPropHeartBeat = 0xE0000099;
    // An identity text travels in one block after its sub-command.
    static constexpr int32_t kMaxIdentityText = CommandCodec::kBlock - 1;

    explicit SocketProtocol(SessionInfo* session);
    SocketProtocol(SessionInfo* session, SocketCtl::Timing timing);
    // Owns the given transport (a test's recording one).
    SocketProtocol(SessionInfo* session, std::unique_ptr<SocketCtl> socket);
    ~SocketProtocol() override;

    int OpenDevice() override;
    int CloseDevice() override;
    int StartStream() override;
    int StopStream() override;
    int ReadData(uint8_t* buffer, uint32_t capacity, uint32_t* size) override;
    int SetDataMode(uint8_t mode) override;
    int GetDataMode(uint8_t* mode) override;
    int SetProperty(uint32_t id, const void* value, int32_t extra) override;
    int GetProperty(uint32_t id, void* value, int32_t* size) override;
    int SetConnectStatus(int32_t connected) override;

    int SetRangeOffset(const RangeOffsetRecord* record);
    int GetTalDelay(TalDelayRecord* record);
    // Tells the camera to fetch its firmware from this PC's address.
    int SetDeviceUpgradeFlag();
    int GetDeviceUpgradeFlag(uint8_t* buffer, int32_t size);
    int SetDeviceText(Command command, const uint8_t* buffer, int32_t size);
    int GetDeviceText(Command command, uint8_t* buffer, int32_t size);
    // 0 when the camera answered.
    int GetHeartBeat();

    SocketCtl* Socket() const { return socket_; }

private:
    bool CheckOpenFor(const char* name) const;

    SocketCtl* socket_;  // owned by the base as its transport
};
