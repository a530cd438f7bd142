// An in-process virtual network camera streaming the synthetic scene, for the tests that take
// the fixed network ports (CTest resource lock net-ports).
#pragma once

#include <memory>
#include <string>

#include "model/CameraModel.h"
#include "morvex_api.h"
#include "net/NetworkCameraDevice.h"
#include "stream/SceneStreamSource.h"

struct NetCamera {
    NetCamera(int32_t type, const std::string& serial, vcam::NetworkCameraOptions options = {})
        : model(type, serial), scene(), device(model, scene, options) {
        startResult = device.Start();
    }
    vcam::CameraModel model;
    vcam::SceneStreamSource scene;
    vcam::NetworkCameraDevice device;
    int startResult = -1;
};

// The state the device list shows for uri (0: not listed).
inline int32_t deviceStateOf(const std::string& uri) {
    uint32_t count = 0;
    Mx2_GetDeviceCount(&count);
    MxDeviceInfo info{};
    for (uint32_t i = 0; Mx2_GetDeviceInfo(&info, i) == 0; ++i) {
        if (uri == info.uri) return info.state;
    }
    return 0;
}
