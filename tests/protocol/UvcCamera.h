// A UvcProtocol opened on an in-process virtual camera of a temporary bus.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "WireBytes.h"
#include "device/types.h"
#include "platforms/DXCtl.h"
#include "protocol/UvcProtocol.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

// Fixture for each UVC test: a fresh temporary bus, one VEXA_N virtual camera on it with serial
// UVC1, and a UvcProtocol already opened on that camera.
class UvcCameraTest : public ::testing::Test {
protected:
    // The attach result is checked first because everything after needs the camera on the bus. The
    // session asks for a USB link with the DirectShow transport at the camera's video path. The
    // transport gets a 150 ms command time-out before the protocol takes ownership of it.
    void SetUp() override {
        ASSERT_EQ(camera_.attachResult, 0);
        session_.linkType = kLinkUsb;
        session_.usb.transportKind = kTransportDirectShow;
        session_.setDevicePath(camera_.device.DevicePath());
        auto dx = std::make_unique<DXCtl>(bus_.path());
        dx->SetCommandTimeout(std::chrono::milliseconds(150));
        protocol_ = std::make_unique<UvcProtocol>(&session_, std::move(dx));
        ASSERT_EQ(protocol_->OpenDevice(), 0);
        // Draining the transfer log here drops whatever opening sent, so each test sees only the
        // transfers its own calls cause.
        camera_.model.TakeTransfers();
    }

    // Members are built in declaration order, so bus_ must come before camera_, whose initializer
    // uses bus_.path().
    TempBus bus_;
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_N, "UVC1", 100.0};
    // The protocol keeps a pointer to this session. Declaring session_ before protocol_ makes it
    // outlive the protocol at teardown.
    SessionInfo session_;
    std::unique_ptr<UvcProtocol> protocol_;
};

