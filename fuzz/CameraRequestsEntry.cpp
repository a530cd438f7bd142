#include "FuzzEntries.h"
#include "model/CameraModel.h"
#include "morvex_api.h"

namespace morvexfuzz {
namespace {

// The colour sizes the camera's sensor makes.
bool sensorSize(int width, int height) {
    return (width == 1920 && height == 1080) || (width == 1280 && height == 720) ||
           (width == 640 && height == 480) || (width == 640 && height == 360);
}

}  // namespace

// Command transfers a host sends: per transfer a direction-and-group byte (bit 7 set: a read) and,
// for a write, the 64-byte block. After every transfer the camera's stream must be one it can
// make and its status block one a host can read.
int cameraRequests(const uint8_t* data, std::size_t size) {
    vcam::CameraModel model(data != nullptr && size > 0 && data[0] & 1 ? VEXA_K : VEXA_N, "FUZZ");
    std::size_t at = size > 0 ? 1 : 0;
    while (at < size) {
        const bool read = (data[at] & 0x80) != 0;
        const uint32_t group = data[at] & 0x3F;
        ++at;
        vcam::CommandBlock block{};
        if (read) {
            model.Read(group, block);
        } else {
            const std::size_t n = std::min<std::size_t>(vcam::kCommandBlock, size - at);
            std::copy(data + at, data + at + n, block.begin());
            at += n;
            model.Write(group, block);
        }
        const vcam::StreamSettings s = model.Stream();
        check(sensorSize(s.colourWidth, s.colourHeight), "a colour stream the sensor makes");
        if (s.deviceType == VEXA_N) {
            check(s.statusPayload.size() > 20 && s.statusPayload.size() == 21u + 2u * s.statusPayload[20],
                  "a status block the host can read");
        }
    }
    return 0;
}

}  // namespace morvexfuzz
