#include <memory>
#include <optional>

#include "CommandGets.h"
#include "FuzzEntries.h"
#include "HidPeer.h"
#include "HostilePeer.h"
#include "device/types.h"
#include "platforms/HIDIO.h"
#include "protocol/HidProtocol.h"

namespace morvexfuzz {

namespace {

// The bus and its device outlive the inputs: an input only opens the device anew, and its session
// with the device has ended before the next input begins.
struct HidBench {
    TempFolder bus;
    std::optional<HidPeer> peer;
    HidBench() {
        if (!bus.path().empty()) peer.emplace(bus.path());
    }
};

HidBench& bench() {
    static HidBench kept;
    return kept;
}

}  // namespace

// The input reports a HID device on a private bus sends, one 64-byte piece of the input for each
// output report, to every get of the HID protocol over the real HID transport. The device goes
// away once the input has run out.
int hidReplies(const uint8_t* data, std::size_t size) {
    if (size > 64u * 96u) return 0;  // more reports than the gets ask for
    HidBench& kept = bench();
    if (!kept.peer || !kept.peer->listening()) return 0;
    Pieces pieces(data, size);
    const auto answer = [&pieces](const HidReportBytes&) -> std::optional<HidReportBytes> {
        const uint8_t* piece = nullptr;
        std::size_t length = 0;
        if (!pieces.fixed(64, &piece, &length)) return std::nullopt;
        HidReportBytes report{};
        std::copy_n(piece, length, report.begin());
        return report;
    };
    kept.peer->session(answer, [&kept] {
        SessionInfo session;
        session.linkType = 1;
        session.usb.vid = HidPeer::kVid;
        session.usb.pid = HidPeer::kPid;
        // The device's own time-outs, ended by its word: a get it leaves unanswered costs its
        // re-sends and no waiting, and no answer is ever late.
        HidProtocol protocol(&session, std::make_unique<HIDIO>(kept.bus.path(), kept.peer->Timing()));
        if (protocol.OpenDevice() != 0) return;
        everyHidGet(protocol);
        protocol.CloseDevice();
    });
    return 0;
}

}  // namespace morvexfuzz
