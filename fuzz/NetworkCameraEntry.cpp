#include <vector>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "model/CameraModel.h"
#include "morvex_api.h"
#include "net/NetworkResponder.h"

namespace morvexfuzz {

// Requests a host sends on the virtual camera's network command channel, each a counted piece of
// the input: the command id (read bit included), then its payload.
int networkCamera(const uint8_t* data, std::size_t size) {
    vcam::CameraModel model(VEXA_P, "FUZZ");
    vcam::NetworkResponder responder(model);
    std::string upgradeFrom;
    responder.SetUpgradeHandler([&upgradeFrom](const std::string& address) { upgradeFrom = address; });
    Pieces pieces(data, size);
    const uint8_t* piece = nullptr;
    std::size_t length = 0;
    while (pieces.counted(&piece, &length)) {
        if (length == 0) continue;
        std::vector<uint8_t> reply;
        const bool answered = responder.Handle(piece[0], piece + 1, length - 1, &reply);
        check((piece[0] & vcam::NetworkResponder::kReadBit) != 0 || !answered,
              "a set is never answered");
    }
    return 0;
}

}  // namespace morvexfuzz
