#include <memory>

#include "CommandGets.h"
#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "NetworkPeer.h"
#include "device/types.h"
#include "protocol/SocketProtocol.h"

namespace morvexfuzz {

namespace {

SocketCtl::Timing quickTiming() {
    SocketCtl::Timing timing;
    timing.reply = std::chrono::milliseconds(100);
    timing.connect = std::chrono::milliseconds(500);
    timing.retryWait = std::chrono::milliseconds(0);
    timing.dataWait = std::chrono::milliseconds(50);
    timing.dataIdle = std::chrono::milliseconds(100);
    return timing;
}

// The camera's listening sockets outlive the inputs: an input only connects anew, and its
// connections have ended before the next input begins.
InlineNetworkPeer& keptPeer() {
    static InlineNetworkPeer peer;
    return peer;
}

}  // namespace

// What a network camera on loopback writes on its command channel, one counted piece of the input
// for each get, to every get of the network protocol over the real transport. The camera closes
// the channel once the input has run out.
int networkReplies(const uint8_t* data, std::size_t size) {
    if (size > (32u << 10)) return 0;
    InlineNetworkPeer& peer = keptPeer();
    if (!peer.listening()) return 0;
    Pieces pieces(data, size);
    const auto answer = [&pieces](uint8_t,
                                  const std::vector<uint8_t>&) -> std::optional<std::vector<uint8_t>> {
        const uint8_t* piece = nullptr;
        std::size_t length = 0;
        if (!pieces.counted(&piece, &length)) return std::nullopt;
        return std::vector<uint8_t>(piece, piece + length);
    };
    peer.session(answer, [&peer] {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        SessionInfo session;
        session.linkType = 2;
        // The camera answers in this thread whenever the transport waits, so each reply is there
        // when the transport looks and a get it leaves unanswered fails at once.
        SocketProtocol protocol(&session,
                                std::make_unique<SocketCtl>(loopback, peer.commandPort(), peer.dataPort(),
                                                            peer.Timing(quickTiming())));
        if (protocol.OpenDevice() != 0) return;
        everyNetworkGet(protocol);
        protocol.CloseDevice();
    });
    return 0;
}

// The bytes a network camera on loopback writes on its data channel, read as data messages by
// the real transport until the camera has closed the channel.
int networkData(const uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    NetworkPeer peer([](uint8_t, const std::vector<uint8_t>&) { return std::nullopt; },
                     std::vector<uint8_t>(data, data + size));
    if (!peer.listening()) return 0;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    SocketCtl socket(loopback, peer.commandPort(), peer.dataPort(), quickTiming());
    if (socket.openDevice() != 0) return 0;
    static std::vector<uint8_t> buffer(1u << 20);
    // Every message is at least its 8-byte head, so the reads end.
    for (std::size_t reads = 0; reads <= size / 8 + 2; ++reads) {
        uint32_t got = 0xFFFFFFFF;
        const int rc = socket.ReadData(buffer.data(), uint32_t(buffer.size()), &got);
        check(rc == 1 ? got <= buffer.size() : got == 0, "a message within the buffer, nothing on a failure");
        if (rc == 0) break;
    }
    socket.closeDevice();
    return 0;
}

}  // namespace morvexfuzz
