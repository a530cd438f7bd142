/*
 * Lists the models the virtual camera can act as and looks them up by name or device type; each
 * lookup returns the first table entry that matches, or null when none does.
 */
#include "CameraModels.h"

#include "morvex_api.h"

namespace vcam {

namespace {
constexpr CameraModelInfo kModels[] = {
    {"VEXA_K", VEXA_K, kVendorId, 0x0103, kVideoInterface | kHidInterface},
    {"VEXA_L", VEXA_L, 0x0C45, 0x1505, kVideoInterface},
    {"VEXA_M", VEXA_M, kVendorId, 0x0100, kVideoInterface},
    {"VEXA_N", VEXA_N, kVendorId, 0x0101, kVideoInterface},
    {"HID_CONTROL", DEVICE_HID_CONTROL, kVendorId, 0x0104, kHidInterface},
};
}  // namespace

const CameraModelInfo* findCameraModel(const std::string& name) {
    for (const auto& model : kModels) {
        // Exact, case-sensitive match against the table's name.
        if (name == model.name) return &model;
    }
    return nullptr;
}

const CameraModelInfo* cameraModelOfType(int32_t deviceType) {
    for (const auto& model : kModels) {
        if (model.deviceType == deviceType) return &model;
    }
    return nullptr;
}

std::string cameraModelNames() {
    std::string names;
    for (const auto& model : kModels) {
        // Joined with ", " in table order.
        if (!names.empty()) names += ", ";
        names += model.name;
    }
    return names;
}

}  // namespace vcam
