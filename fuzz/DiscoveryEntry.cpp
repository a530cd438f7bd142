#include <arpa/inet.h>

#include <memory>
#include <vector>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "device/EnumSocketDevice.h"
#include "device/types.h"

namespace morvexfuzz {

// Announcements heard on the discovery port, each a counted piece of the input from a loopback
// sender, and the device list built from what discovery kept; then passes without announcements
// until every record has gone.
int discovery(const uint8_t* data, std::size_t size) {
    EnumSocketDevice discovery(0);
    Pieces pieces(data, size);
    const uint8_t* piece = nullptr;
    std::size_t length = 0;
    in_addr sender{};
    sender.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<std::unique_ptr<DeviceInfo>> list;
    while (pieces.counted(&piece, &length)) {
        // The second byte of each sender address varies, so several cameras can be heard.
        sender.s_addr = htonl(INADDR_LOOPBACK + (length << 8));
        discovery.HandleDatagram(piece, length, sender);
        discovery.UpdateDeviceListInfo(list);
    }
    for (int pass = 0; pass <= EnumSocketDevice::kMaxSilentPasses + 1; ++pass)
        discovery.UpdateDeviceListInfo(list);
    check(discovery.RecordCount() == 0, "a camera that stopped announcing is forgotten");
    check(list.empty(), "a camera that stopped announcing leaves the device list");
    return 0;
}

}  // namespace morvexfuzz
