// An in-process virtual camera on the USB bus: model, stream source and USB front in one
// object, attached on construction and detached on destruction.
//
//   vcam::VirtualUsbCamera camera(busFolder, VEXA_N, "SN1", 100.0);
//   ASSERT_EQ(camera.attachResult, 0);
//   open camera.device.DevicePath() on busFolder; inspect camera.model; switch camera.device.Faults()
#pragma once

#include <string>

#include "BasicStream.h"
#include "UsbCameraDevice.h"
#include "model/CameraModel.h"
#include "morvex_api.h"

namespace vcam {

class VirtualUsbCamera {
public:
    // source: the stream to send (null: a BasicStream); it must outlive the camera.
    VirtualUsbCamera(const std::string& busFolder, int32_t deviceType, const std::string& serial,
                     double fps = 30.0, StreamSource* source = nullptr)
        : model(deviceType, serial),
          device(model, source != nullptr ? *source : basic_, Options(busFolder, fps)),
          attachResult(device.Attach()) {}

private:
    static UsbCameraOptions Options(const std::string& busFolder, double fps) {
        UsbCameraOptions o;
        o.busFolder = busFolder;
        o.fps = fps;
        return o;
    }

    BasicStream basic_;  // constructed before the device that refers to it

public:
    CameraModel model;
    UsbCameraDevice device;
    const int attachResult;
};

}  // namespace vcam
