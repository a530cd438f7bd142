/*
 * Feeds a fuzz input to a UvcProtocol as the camera's replies: ReplyIO answers each get with the
 * next 64-byte slot of the input, and commandReplies opens the device and runs everyGet once. When
 * the depth intrinsics and distortion both read, throughLibrary hands them to the pre-processing
 * library with a flat 64x48 depth image and checks that no value grows. everyGet is shared with
 * the other reply entries and issues its gets in a fixed order, so the input's slot order decides
 * which get receives which bytes.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "APIVadAdiRuvuvoz.h"
#include "CommandGets.h"
#include "FuzzEntries.h"
#include "ModelIO.h"
#include "protocol/UvcProtocol.h"

namespace morvexfuzz {
namespace {

// A transport whose every get is answered with the next 64 bytes of the input; sets succeed; a get
// after the input ran out fails, as an unplugged camera's would.
class ReplyIO : public CommandOnlyIO {
public:
    ReplyIO(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Each get takes one whole 64-byte slot even when length is smaller; a short last slot copies
    // only what remains and leaves the rest of payload as it was. A set returns 0 and takes no
    // input.
    int SetCmd(int32_t, uint8_t* payload, int32_t length, int32_t, int32_t direction) override {
        check(length >= 0 && length <= kCommandBlock, "a transfer within the 64-byte block");
        if (direction != kCmdGet) return 0;
        if (at_ >= size_) return -1;
        const std::size_t n = std::min<std::size_t>(std::size_t(length), size_ - at_);
        std::memcpy(payload, data_ + at_, n);
        // Advancing by the full block keeps each get's reply at a fixed slot, whatever length the
        // get asked for.
        at_ += kCommandBlock;
        return 0;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The depth intrinsics and distortion the camera reported, as the session hands them to the
// pre-processing library, over a small image with every correction on.
void throughLibrary(const Matrix3x3& m, const DistortionCoefficients& d) {
    // Made once and never destroyed, like the entries' other long-lived objects.
    static APIVadAdiRuvuvoz* const vad = Get_APIVadAdiRuvuvoz();
    if (vad == nullptr) return;
    static bool switched = false;
    // The library object lives for the whole process, so the two corrections are switched on once
    // and stay on for later inputs.
    if (!switched) {
        vad->SetRealDepthCorrection(true);
        vad->SetDepthDistortionCorrection(true);
        switched = true;
    }
    vad->SetIntrinsics(0, m.m, 64, 48);
    vad->SetDistortion(0, d.c, 8);
    // Every pixel starts at 1500, so the check after processing can spot any value the corrections
    // raised.
    std::vector<uint16_t> depth(64 * 48, 1500);
    VadImage image{depth.data(), kVadGray16, 64, 48};
    vad->ProcessDepth(&image);
    for (uint16_t v : depth)
        check(v <= 1500 || v == 65535, "depth corrected along the axis never grows");
}

}  // namespace

// Return values are ignored except for the two depth calibration reads. The && short-circuits, so
// a failed intrinsic read skips the distortion get and every later get receives its reply one slot
// earlier.
bool everyGet(BaseProtocol& protocol, uint8_t selector, Matrix3x3* intrinsicOut,
              DistortionCoefficients* distortionOut) {
    uint16_t u16 = 0;
    uint8_t u8 = 0;
    int32_t i32 = 0;
    protocol.GetThreshold(&u16);
    protocol.GetConfidenceBit(&u8);
    protocol.GetConfidenceWhich(&u8);
    MxWDROutputMode wdr{};
    protocol.GetWDRMode(&wdr);
    MeasuringStatusAnswer status{};
    protocol.GetMeasuringStatus(&status);
    const uint16_t addresses[31] = {1, 2, 3};
    uint16_t values[31] = {};
    // The count runs from 1 to 31, e.g. selector 40 asks for 1 + 40 % 31 = 10 registers; only the
    // first three addresses are nonzero.
    protocol.GetRegVal(addresses, values, uint8_t(1 + selector % 31));
    GmmReply gmm{};
    protocol.GetGMM(&gmm);
    MxMeasuringRange range{};
    range.rangeGroup = selector % 3;
    protocol.GetMeasuringRange(&range);
    protocol.GetDataMode(&u8);
    protocol.GetDepthMode(&u8);
    protocol.GetDepthRange(&i32);
    PulseCountReply pulse{};
    protocol.GetPulseCount(&pulse);
    protocol.GetLDEnable(&u16);
    protocol.GetISAEnable(&u8);
    protocol.GetTALEnable(&u16);
    HtpRecord htp{};
    htp.selector = selector;
    protocol.GetHTP(&htp);
    OffsetRecord offset{};
    // Bits 0-1 and 2-3 of the selector choose the two offset selectors, e.g. 0x0E gives 2 and 3.
    offset.selector0 = selector & 3;
    offset.selector1 = selector >> 2 & 3;
    protocol.GetOffSet(&offset);
    Matrix3x3 intrinsic{};
    DistortionCoefficients distortion{};
    const bool calibrated = protocol.GetCameraIntrinsic(kLensDepth, &intrinsic) == 0 &&
                            protocol.GetCameraDistortion(kLensDepth, &distortion) == 0;
    Matrix3x3 m{};
    TransferVector t{};
    // The colour and extrinsic records all reuse m and t and are dropped; only the depth records
    // leave the function.
    protocol.GetCameraIntrinsic(kLensColour, &m);
    protocol.GetCameraRotation(&m);
    protocol.GetCameraTransfer(&t);
    protocol.GetCameraE(&m);
    protocol.GetCameraF(&m);
    WorkModeRecord work{};
    protocol.GetWorkMode(&work);
    uint8_t text[64] = {};
    protocol.GetPCBA(text, sizeof text);
    protocol.GetSN(text, sizeof text);
    protocol.GetFWVer(text, sizeof text);
    protocol.GetHWVer(text, sizeof text);
    protocol.GetFlashType(text, sizeof text);
    ImuSensitivity sensitivity{};
    ImuOffset imuOffset{};
    ImuOffsetTemp imuTemp{};
    protocol.GetACCSensitivity(&sensitivity);
    protocol.GetACCOffset(&imuOffset);
    protocol.GetACCOffsetTemp(&imuTemp);
    protocol.GetGyroSensitivity(&sensitivity);
    protocol.GetGyroOffset(&imuOffset);
    protocol.GetGyroOffsetTemp(&imuTemp);
    LensRecord lens{};
    lens.type = 2;
    protocol.GetLens(&lens);
    uint8_t list[64] = {};
    list[0] = selector;
    for (uint32_t id : {0x0E000001u, 0x0E000002u}) {
        // room is reset before each property because the get may change it; the check then fails
        // if it was reported larger than the list.
        int32_t room = sizeof list;
        protocol.GetProperty(id, list, &room);
        check(room <= int32_t{sizeof list}, "a list within its buffer");
    }
    uint16_t planeValue = 0;
    int32_t count = 0;
    // The session's room: 1,228,800 bytes of parameters.
    static std::vector<uint32_t> words(1228800 / 4);
    protocol.GetPlaneCorrectionParam(&planeValue, words.data(), int32_t(words.size()), &count);
    *intrinsicOut = intrinsic;
    *distortionOut = distortion;
    return calibrated;
}

// The replies of the camera, 64 bytes each, to one call of every get of the command set.
int commandReplies(const uint8_t* data, std::size_t size) {
    SessionInfo session;
    UvcProtocol protocol(&session, std::make_unique<ReplyIO>(data, size));
    // When the device does not open, no get is issued and the input ends here.
    if (protocol.OpenDevice() != 0) return 0;
    Matrix3x3 intrinsic{};
    DistortionCoefficients distortion{};
    // The first input byte picks the selector, and the same bytes are also served as replies,
    // since ReplyIO starts at offset 0.
    const bool calibrated = everyGet(protocol, size > 0 ? data[0] : 0, &intrinsic, &distortion);
    if (calibrated) throughLibrary(intrinsic, distortion);
    return 0;
}

}  // namespace morvexfuzz
