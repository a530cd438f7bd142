// A temporary bus with one virtual USB camera streaming the synthetic scene, and the SDK initialised
// around each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "morvex_api.h"
#include "stream/SceneStreamSource.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

class UsbRoad : public ::testing::Test {
protected:
    UsbRoad(int32_t type, const char* serial) : type_(type), serial_(serial) {}

    void SetUp() override {
        scene_ = std::make_unique<vcam::SceneStreamSource>();
        camera_ = std::make_unique<vcam::VirtualUsbCamera>(bus_.path(), type_, serial_, 60.0, scene_.get());
        ASSERT_EQ(camera_->attachResult, 0);
        ASSERT_EQ(Mx2_Initialize(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(Mx2_Shutdown(), 0);
        camera_.reset();
    }

    static uint32_t countDevices() {
        uint32_t count = 0;
        for (int i = 0; i < 3 && count == 0; ++i)
            Mx2_GetDeviceCount(&count);
        return count;
    }

    static MxDeviceHandle openFirst() {
        MxDeviceInfo info{};
        if (Mx2_GetDeviceInfo(&info, 0) != 0) return nullptr;
        MxDeviceHandle handle = nullptr;
        return Mx2_OpenDevice(info.uri, &handle) == 0 ? handle : nullptr;
    }

    // Reads until every type in wanted came at least once or the tries run out.
    static uint32_t readUntil(MxDeviceHandle handle, uint32_t wanted, int tries = 200) {
        uint32_t seen = 0;
        for (int i = 0; i < tries && (seen & wanted) != wanted; ++i) {
            uint32_t mask = 0;
            if (Mx2_ReadNextFrame(handle, 0, &mask) == 0) seen |= mask;
        }
        return seen;
    }

    TempBus bus_;
    std::unique_ptr<vcam::SceneStreamSource> scene_;
    std::unique_ptr<vcam::VirtualUsbCamera> camera_;

private:
    const int32_t type_;
    const char* const serial_;
};
