// The camera models the virtual camera can be: their USB ids and names.
#pragma once

#include <cstdint>
#include <string>

namespace vcam {

// The maker's USB vendor id, as the camera reports it.
constexpr uint16_t kVendorId = 0x3A9C;

// USB interfaces of a model.
enum CameraInterfaces : uint8_t { kVideoInterface = 1, kHidInterface = 2 };

struct CameraModelInfo {
    const char* name;    // "VEXA_N"
    int32_t deviceType;  // MxDeviceType
    uint16_t vid;
    uint16_t pid;
    uint8_t interfaces;  // CameraInterfaces
};

// The models: cameras with a video interface (VEXA_K also with a HID interface), and the HID-only
// control device ("HID_CONTROL") that a camera becomes for its upgrade. Null when the name is not
// one of them.
const CameraModelInfo* findCameraModel(const std::string& name);
const CameraModelInfo* cameraModelOfType(int32_t deviceType);
// "VEXA_K, VEXA_L, VEXA_M, VEXA_N, HID_CONTROL".
std::string cameraModelNames();

}  // namespace vcam
