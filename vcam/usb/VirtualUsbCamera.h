// An in-process virtual camera on the USB bus: model, stream source and USB front in one
// object, attached on construction and detached on destruction. A model with a HID interface
// (VEXA_K, the HID-only control device) also attaches it, under the same serial number and model.
//
//   vcam::VirtualUsbCamera camera(busFolder, VEXA_N, "SN1", 100.0);
//   ASSERT_EQ(camera.attachResult, 0);
//   open camera.device.DevicePath() on busFolder; inspect camera.model; switch camera.device.Faults()
#pragma once

#include <memory>
#include <string>

#include "BasicStream.h"
#include "UsbCameraDevice.h"
#include "UsbHidDevice.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"
#include "morvex_api.h"

namespace vcam {

class VirtualUsbCamera {
public:
    // source: the stream to send (null: a BasicStream); it must outlive the camera.
    VirtualUsbCamera(const std::string& busFolder, int32_t deviceType, const std::string& serial,
                     double fps = 30.0, StreamSource* source = nullptr)
        : model(deviceType, serial),
          device(model, source != nullptr ? *source : basic_, Options(busFolder, fps)),
          hid(HasInterface(deviceType, kHidInterface)
                  ? std::make_unique<UsbHidDevice>(model, HidOptions(busFolder))
                  : nullptr),
          attachResult(AttachAll()) {}

    // The HID interface; null for a model without one.
    UsbHidDevice* Hid() { return hid.get(); }

private:
    static bool HasInterface(int32_t deviceType, uint8_t which) {
        const CameraModelInfo* info = cameraModelOfType(deviceType);
        // Types without a model entry get a video interface, as before models named theirs.
        return info != nullptr ? (info->interfaces & which) != 0 : which == kVideoInterface;
    }
    static UsbCameraOptions Options(const std::string& busFolder, double fps) {
        UsbCameraOptions o;
        o.busFolder = busFolder;
        o.fps = fps;
        return o;
    }
    static UsbHidOptions HidOptions(const std::string& busFolder) {
        UsbHidOptions o;
        o.busFolder = busFolder;
        return o;
    }
    int AttachAll() {
        const bool video = HasInterface(model.DeviceType(), kVideoInterface);
        if (video) {
            if (const int rc = device.Attach(); rc != 0) return rc;
        }
        if (hid) {
            if (const int rc = hid->Attach(); rc != 0) return rc;
            // One device: unplugging it takes both interfaces off the bus.
            if (video) hid->FollowUnplugOf(&device);
        }
        return 0;
    }

    BasicStream basic_;  // constructed before the device that refers to it

public:
    CameraModel model;
    UsbCameraDevice device;
    std::unique_ptr<UsbHidDevice> hid;  // destroyed before the device it follows
    const int attachResult;
};

}  // namespace vcam
