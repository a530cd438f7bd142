#include "CameraState.h"

#include "morvex_api.h"

namespace vcam {

namespace {

// Factory measuring ranges: maximum, effective maximum and effective minimum depth of the near,
// middle and far range of each range group.
constexpr uint16_t kRanges[3][9] = {
    {1848, 3175, 5075, 1450, 3000, 4400, 1, 1, 1},
    {5754, 6662, 8328, 4800, 5600, 7500, 1, 1, 1},
    {11508, 13324, 16656, 9600, 11200, 15000, 1, 1, 1},
};

Bytes outModes(int32_t deviceType) {
    switch (deviceType) {
        case VEXA_K:
            return {100, 101, 102};
        case VEXA_L:
            return {10};
        case VEXA_M:
            return {2, 5, 6};
        default:
            return {0, 1, 2, 5, 6, 7, 10, 11, 12};
    }
}

}  // namespace

CameraState defaultCameraState(int32_t deviceType) {
    CameraState s;
    s.deviceType = deviceType;
    for (uint8_t g = 0; g < 3; ++g) {
        s.measuringRanges[g][0] = g;
        for (int i = 0; i < 9; ++i) {
            s.measuringRanges[g][1 + 2 * i] = uint8_t(kRanges[g][i]);
            s.measuringRanges[g][2 + 2 * i] = uint8_t(kRanges[g][i] >> 8);
        }
    }
    s.dataMode = deviceType == VEXA_K ? 102 : 0;
    // Colour lens: type 2, state 1, 640 x 360 at 30 fps, encoding 2.
    s.lenses[2] = {2, 1, 0x80, 0x02, 0x68, 0x01, 30, 2};
    s.modeLists[{1, 0}] = outModes(deviceType);
    s.modeLists[{1, 1}] = {0, 1, 2, 3, 4, 5};
    storeCalibration(lensCalibration(), s.calibration);
    return s;
}

}  // namespace vcam
