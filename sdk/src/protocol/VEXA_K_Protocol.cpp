/*
 * Combines two member protocols into one camera: the UVC member is opened first and carries the
 * stream and most commands, and the HID member is opened second and takes the data mode and the
 * groups the forwarding macros send to it. The composite owns both members and releases them UVC
 * first. A process-wide atomic flag makes the first serial-number read of the process, across
 * every instance, put the camera into data mode 100 before reading. Property ids are routed to the
 * member or composite method that serves them, and other ids give -255.
 */
#include "VEXA_K_Protocol.h"

#include <atomic>
#include <cstring>

#include "ProtocolLog.h"
#include "device/types.h"

namespace {
// Set by the first serial-number read of the process, never cleared (but by tests).
std::atomic<bool> firstSerialReadDone{false};

// Data modes the HID member accepts: 100 to 102 inclusive.
constexpr int32_t kModeFirst = 100;
constexpr int32_t kModeLast = 102;
}  // namespace

VEXA_K_Protocol::VEXA_K_Protocol(SessionInfo* session)
    : VEXA_K_Protocol(session, std::make_unique<UvcProtocol>(session),
                      std::make_unique<HidProtocol>(session)) {}

VEXA_K_Protocol::VEXA_K_Protocol(SessionInfo* session, std::unique_ptr<UvcProtocol> uvc,
                                 std::unique_ptr<HidProtocol> hid)
    : session_(session), uvc_(std::move(uvc)), hid_(std::move(hid)) {}

VEXA_K_Protocol::~VEXA_K_Protocol() {
    uvc_.reset();
    hid_.reset();
    MX_LOG("\n");
}

bool VEXA_K_Protocol::FirstSerialReadDone() {
    return firstSerialReadDone.load();
}

void VEXA_K_Protocol::ResetFirstSerialReadForTest() {
    firstSerialReadDone.store(false);
}

int VEXA_K_Protocol::OpenDevice() {
    const int rc = uvc_->OpenDevice();
    if (rc != 0) {
        MX_LOG("m_uvcProtocol->OpenDevice error=%d\n", rc);
        return rc;
    }
    const int hidRc = hid_->OpenDevice();
    if (hidRc != 0) {
        // Half a camera is no camera: the video side does not stay open on its own.
        MX_LOG("m_hidProtocol->OpenDevice error=%d\n", hidRc);
        // The HID error code is returned, not the result of the UVC close.
        uvc_->CloseDevice();
    }
    return hidRc;
}

int VEXA_K_Protocol::CloseDevice() {
    // A UVC close failure returns at once and leaves the HID member untouched.
    const int rc = uvc_->CloseDevice();
    if (rc != 0) return rc;
    return hid_->CloseDevice();
}

int VEXA_K_Protocol::SetDataMode(uint8_t mode) {
    MX_LOG("dataMode: %d\n", mode);
    if (mode >= kModeFirst && mode <= kModeLast) return hid_->SetRizaroMode(mode);
    // An out-of-range mode, for example 5, still sends mode 100, ignores that result and returns
    // -1.
    hid_->SetRizaroMode(kModeFirst);
    MX_LOG("dataModeL%d is Not Support.\n", mode);
    return -1;
}

int VEXA_K_Protocol::GetDataMode(uint8_t* mode) {
    if (mode == nullptr) {
        MX_LOG("argument is null.\n");
        return -1;
    }
    int32_t rizaro = 0;
    const int rc = hid_->GetRizaroMode(&rizaro);
    if (rc != 0) return rc;
    // A mode above 255 cannot fit the one-byte output and is refused with *mode untouched.
    if (rizaro > 0xFF) {
        MX_LOG("mode:%d does not fit a data mode.\n", rizaro);
        return -1;
    }
    *mode = static_cast<uint8_t>(rizaro);
    return 0;
}

int VEXA_K_Protocol::GetSN(uint8_t* bytes, int32_t size) {
    // exchange sets the flag and returns its old value atomically, so only one caller in the
    // process ever sends mode 100, even with several threads or instances; the result of that send
    // is ignored.
    if (!firstSerialReadDone.exchange(true)) hid_->SetRizaroMode(kModeFirst);
    return uvc_->GetSN(bytes, size);
}

int VEXA_K_Protocol::GetPlaneCorrectionParam(uint16_t*, uint32_t*, int32_t, int32_t*) {
    return -1;
}

int VEXA_K_Protocol::SetProperty(uint32_t id, const void* value, int32_t extra) {
    switch (id) {
        case kPropRgbWeightMatrix:
        case kPropGmmGainValue:
        case kPropDspStatus:
        case kPropUpgradeState:
            break;
        default:
            return -255;
    }
    if (value == nullptr) {
        MX_LOG("id:0x%08X value is null.\n", id);
        return -1;
    }
    switch (id) {
        case kPropRgbWeightMatrix:
            return hid_->SetDeviceRgbWeightMatrix(static_cast<const uint8_t*>(value), extra);
        case kPropGmmGainValue: {
            // Copies only the size of the gain field from value and sends option 0.
            MxGMMGain gain{};
            std::memcpy(&gain.gain, value, sizeof gain.gain);
            gain.option = 0;
            return SetGMMGain(gain);
        }
        case kPropDspStatus:
            return uvc_->SetDspStatus(static_cast<const DspStatusRecord*>(value));
        default: {
            // The upgrade state is copied out of value before the call, so the caller's record is
            // only read.
            UpgradeStateRecord state;
            std::memcpy(&state, value, sizeof state);
            return SetUpgradeState(state);
        }
    }
}

int VEXA_K_Protocol::GetProperty(uint32_t id, void* value, int32_t* size) {
    int32_t needed = 0;
    switch (id) {
        case kPropDspStatus:
            needed = sizeof(DspStatusRecord);
            break;
        case kPropUpgradeSupported:
            needed = 1;
            break;
        case kPropUpgradeState:
            needed = sizeof(UpgradeStateRecord);
            break;
        default:
            return -255;
    }
    // The size is checked only when given and positive; a null or zero size is taken as large
    // enough, and *size is never written.
    if (value == nullptr || (size != nullptr && *size > 0 && *size < needed)) {
        MX_LOG("id:0x%08X record is missing or smaller than %d bytes.\n", id, needed);
        return -1;
    }
    switch (id) {
        case kPropDspStatus:
            return uvc_->GetDspStatus(static_cast<DspStatusRecord*>(value));
        case kPropUpgradeSupported:
            return GetUpgradeIsSupported(static_cast<uint8_t*>(value));
        default:
            return GetUpgradeState(static_cast<UpgradeStateRecord*>(value));
    }
}

// --- forwarded operations ---------------------------------------------------------------------

#define MX_FORWARD_TO_UVC(name, params, args) \
    int VEXA_K_Protocol::name params {        \
        return uvc_->name args;               \
    }
#define MX_FORWARD_TO_HID(name, params, args) \
    int VEXA_K_Protocol::name params {        \
        return hid_->name args;               \
    }

// Each group macro applies the forwarder to every operation it lists, and each generated method
// returns the member's result unchanged: the GMM and colour-and-upgrade groups go to the HID
// member, all others to the UVC member.
MX_OPS_STREAM(MX_FORWARD_TO_UVC)
MX_OPS_DEPTH_SETTINGS(MX_FORWARD_TO_UVC)
MX_OPS_IR_S2(MX_FORWARD_TO_UVC)
MX_OPS_GMM(MX_FORWARD_TO_HID)
MX_OPS_MEASURING_RANGE(MX_FORWARD_TO_UVC)
MX_OPS_DEPTH_RANGE(MX_FORWARD_TO_UVC)
MX_OPS_PULSE_COUNT(MX_FORWARD_TO_UVC)
MX_OPS_LD_ISA_TAL(MX_FORWARD_TO_UVC)
MX_OPS_HTP_OFFSET(MX_FORWARD_TO_UVC)
MX_OPS_CALIBRATION(MX_FORWARD_TO_UVC)
MX_OPS_WORK_MODE(MX_FORWARD_TO_UVC)
MX_OPS_IDENTITY(MX_FORWARD_TO_UVC)
MX_OPS_IMU(MX_FORWARD_TO_UVC)
MX_OPS_LENS(MX_FORWARD_TO_UVC)
MX_OPS_PLANE_WRITE(MX_FORWARD_TO_UVC)
MX_OPS_COLOUR_AND_UPGRADE(MX_FORWARD_TO_HID)
MX_OPS_CONNECT_STATUS(MX_FORWARD_TO_UVC)

#undef MX_FORWARD_TO_UVC
#undef MX_FORWARD_TO_HID
