#include <chrono>
#include <memory>

#include "CommandGets.h"
#include "FuzzEntries.h"
#include "HidPeer.h"
#include "HostilePeer.h"
#include "device/types.h"
#include "platforms/HIDIO.h"
#include "protocol/HidProtocol.h"

namespace morvexfuzz {

namespace {

// The peer answers at once or not at all: waits of a driver's length only slow the runs.
HIDIO::Timing quickHidTiming() {
    HIDIO::Timing timing;
    timing.readWait = std::chrono::microseconds(20);
    timing.lateLimit = std::chrono::milliseconds(1);
    return timing;
}

}  // namespace

// The input reports a HID device on a private bus sends, one 64-byte piece of the input for each
// output report, to every get of the HID protocol over the real HID transport. The device goes
// away once the input has run out.
int hidReplies(const uint8_t* data, std::size_t size) {
    if (size > 64u * 96u) return 0;  // more reports than the gets ask for
    TempFolder bus;
    if (bus.path().empty()) return 0;
    Pieces pieces(data, size);
    HidPeer peer(bus.path(), [&pieces](const HidReportBytes&) -> std::optional<HidReportBytes> {
        const uint8_t* piece = nullptr;
        std::size_t length = 0;
        if (!pieces.fixed(64, &piece, &length)) return std::nullopt;
        HidReportBytes report{};
        std::copy_n(piece, length, report.begin());
        return report;
    });
    if (!peer.listening()) return 0;
    SessionInfo session;
    session.linkType = 1;
    session.usb.vid = HidPeer::kVid;
    session.usb.pid = HidPeer::kPid;
    HidProtocol protocol(&session, std::make_unique<HIDIO>(bus.path(), quickHidTiming()));
    if (protocol.OpenDevice() != 0) return 0;
    everyHidGet(protocol);
    protocol.CloseDevice();
    return 0;
}

}  // namespace morvexfuzz
