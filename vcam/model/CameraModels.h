// The camera models the virtual camera can be: their USB ids and names.
#pragma once

#include <cstdint>
#include <string>

namespace vcam {

// The maker's USB vendor id, as the camera reports it.
constexpr uint16_t kVendorId = 0x3A9C;

struct CameraModelInfo {
    const char* name;    // "VEXA_N"
    int32_t deviceType;  // MxDeviceType
    uint16_t vid;
    uint16_t pid;
};

// The models with a UVC video interface; null when the name is not one of them.
const CameraModelInfo* findCameraModel(const std::string& name);
const CameraModelInfo* cameraModelOfType(int32_t deviceType);
// "VEXA_K, VEXA_L, VEXA_M, VEXA_N".
std::string cameraModelNames();

}  // namespace vcam
