// The protocol of the VEXA_K model: a UVC member streams and takes most commands, a HID member
// takes the colour control, the GMM gain, the data mode and the upgrade commands; a few
// operations are the composite's own.
#pragma once

#include <memory>

#include "BaseProtocol.h"
#include "CommandOperations.h"
#include "HidProtocol.h"
#include "UvcProtocol.h"

struct SessionInfo;

class VEXA_K_Protocol : public BaseProtocol {
public:
    // Both members on the default bus (the UVC member with a video transport when the session
    // is a USB one).
    explicit VEXA_K_Protocol(SessionInfo* session);
    // The given members (tests); neither may be null.
    VEXA_K_Protocol(SessionInfo* session, std::unique_ptr<UvcProtocol> uvc, std::unique_ptr<HidProtocol> hid);
    ~VEXA_K_Protocol() override;

    SessionInfo* Session() const { return session_; }
    UvcProtocol& Uvc() const { return *uvc_; }
    LinkState StreamLink() const override { return uvc_->StreamLink(); }
    HidProtocol& Hid() const { return *hid_; }
    // Whether a serial-number read of this process has put a camera into mode 100.
    static bool FirstSerialReadDone();
    // Forgets it (tests only: the flag otherwise lives as long as the process).
    static void ResetFirstSerialReadForTest();

    // Both members, the UVC one first: a member that fails leaves both closed.
    int OpenDevice() override;
    int CloseDevice() override;
    // Forwarded to the member that serves them (CommandOperations.h): MX_OPS_STREAM,
    // MX_OPS_DEPTH_SETTINGS, MX_OPS_IR_S2, MX_OPS_GMM, MX_OPS_MEASURING_RANGE, MX_OPS_DEPTH_RANGE,
    // MX_OPS_PULSE_COUNT, MX_OPS_LD_ISA_TAL, MX_OPS_HTP_OFFSET, MX_OPS_CALIBRATION, MX_OPS_WORK_MODE,
    // MX_OPS_IDENTITY, MX_OPS_IMU, MX_OPS_LENS, MX_OPS_PLANE_WRITE, MX_OPS_COLOUR_AND_UPGRADE and
    // MX_OPS_CONNECT_STATUS; the data mode, the serial number read and the plane-correction read are
    // the composite's own.
    MX_OPS_STREAM(MX_DECLARE_OVERRIDE)
    MX_OPS_DEPTH_SETTINGS(MX_DECLARE_OVERRIDE)
    MX_OPS_IR_S2(MX_DECLARE_OVERRIDE)
    MX_OPS_GMM(MX_DECLARE_OVERRIDE)
    MX_OPS_MEASURING_RANGE(MX_DECLARE_OVERRIDE)
    MX_OPS_DEPTH_RANGE(MX_DECLARE_OVERRIDE)
    MX_OPS_PULSE_COUNT(MX_DECLARE_OVERRIDE)
    MX_OPS_LD_ISA_TAL(MX_DECLARE_OVERRIDE)
    MX_OPS_HTP_OFFSET(MX_DECLARE_OVERRIDE)
    MX_OPS_CALIBRATION(MX_DECLARE_OVERRIDE)
    MX_OPS_WORK_MODE(MX_DECLARE_OVERRIDE)
    MX_OPS_IDENTITY(MX_DECLARE_OVERRIDE)
    MX_OPS_IMU(MX_DECLARE_OVERRIDE)
    MX_OPS_LENS(MX_DECLARE_OVERRIDE)
    MX_OPS_PLANE_WRITE(MX_DECLARE_OVERRIDE)
    MX_OPS_COLOUR_AND_UPGRADE(MX_DECLARE_OVERRIDE)
    MX_OPS_CONNECT_STATUS(MX_DECLARE_OVERRIDE)

    // Modes 100 to 102 go to the HID member; any other puts the camera into mode 100 and fails.
    int SetDataMode(uint8_t mode) override;
    int GetDataMode(uint8_t* mode) override;
    // The first call of the process puts the camera into mode 100 first.
    int GetSN(uint8_t* bytes, int32_t size) override;
    // Not served by this model: -1, nothing touched.
    int GetPlaneCorrectionParam(uint16_t* value, uint32_t* words, int32_t capacity, int32_t* count) override;
    int SetProperty(uint32_t id, const void* value, int32_t extra) override;
    int GetProperty(uint32_t id, void* value, int32_t* size) override;

private:
    SessionInfo* session_;
    std::unique_ptr<UvcProtocol> uvc_;
    std::unique_ptr<HidProtocol> hid_;
};
