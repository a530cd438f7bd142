// The gets that only one transport's protocol serves, after every get of the command set.
#include "CommandGets.h"
#include "FuzzEntries.h"
#include "protocol/HidProtocol.h"
#include "protocol/SocketProtocol.h"

namespace morvexfuzz {

namespace {

// Runs the gets every transport shares, passing 0 and a zeroed matrix and coefficient set as their
// outputs, before the transport's own gets.
void commandSet(BaseProtocol& protocol) {
    Matrix3x3 m{};
    DistortionCoefficients d{};
    everyGet(protocol, 0, &m, &d);
}

}  // namespace

void everyHidGet(HidProtocol& protocol) {
    commandSet(protocol);
    float exposure = 0, gain = 0;
    protocol.GetRgbExplosureTimeAndGain(&exposure, &gain);
    int32_t mode = 0;
    protocol.GetRizaroMode(&mode);
    uint8_t supported = 0;
    protocol.GetUpgradeIsSupported(&supported);
    UpgradeStateRecord state{};
    protocol.GetUpgradeState(&state);
}

void everyNetworkGet(SocketProtocol& protocol) {
    commandSet(protocol);
    uint8_t mode = 0;
    protocol.GetDataMode(&mode);
    TalDelayRecord tal{};
    protocol.GetTalDelay(&tal);
    // Each text property goes through GetProperty with room set to the buffer's 64 bytes going in
    // and holding the reported length coming out; the check holds that the length never exceeds
    // the buffer.
    for (uint32_t id : {SocketProtocol::kPropUpgradeFlag, SocketProtocol::kPropDeviceSN, SocketProtocol::kPropMACAddr,
                        SocketProtocol::kPropSoftVer, SocketProtocol::kPropIPAddr, SocketProtocol::kPropSubnetMask}) {
        uint8_t text[64] = {};
        int32_t room = sizeof text;
        protocol.GetProperty(id, text, &room);
        check(room <= int32_t{sizeof text}, "a text within its buffer");
    }
    RangeOffsetRecord offset{};
    // The range offset is read as one fixed-size record, its room being the record's own size.
    int32_t room = sizeof offset;
    protocol.GetProperty(kPropRangeOffset, &offset, &room);
    protocol.GetHeartBeat();
}

}  // namespace morvexfuzz
