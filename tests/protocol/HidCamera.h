// A HidProtocol opened on the HID interface of an in-process virtual VEXA_K camera of a
// temporary bus, and the report bytes the camera saw.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UvcCamera.h"
#include "platforms/HIDIO.h"
#include "protocol/HidProtocol.h"

// One HID report as the camera saw it: an output report {0xAA, command id, count, payload} and,
// for a get, that its answer followed.
struct HidWire {
    uint8_t command;  // with the get bit for a get
    uint8_t count;
    std::vector<uint8_t> payload;
};

// A set of group with count bytes (payload: the first bytes, zeros after).
inline HidWire HS(uint8_t group, uint8_t count, std::vector<uint8_t> payload) {
    return {group, count, std::move(payload)};
}
// A get of group with count bytes whose request carries payload.
inline HidWire HG(uint8_t group, uint8_t count, std::vector<uint8_t> payload) {
    return {uint8_t(group | 0x80), count, std::move(payload)};
}

inline void sessionForCamera(SessionInfo* session, const vcam::VirtualUsbCamera& camera) {
    session->linkType = kLinkUsb;
    session->deviceType = camera.model.DeviceType();
    session->usb.vid = camera.device.Describe().vid;
    session->usb.pid = camera.device.Describe().pid;
    session->usb.transportKind = kTransportDirectShow;
    session->setDevicePath(camera.device.DevicePath());
}

class HidCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(camera_.attachResult, 0);
        ASSERT_NE(camera_.hid, nullptr);
        sessionForCamera(&session_, camera_);
        protocol_ = std::make_unique<HidProtocol>(&session_, std::make_unique<HIDIO>(bus_.path()));
        ASSERT_EQ(protocol_->OpenDevice(), 0);
        camera_.model.TakeTransfers();
    }

    // The reports since the last call are exactly these, each get followed by its answer.
    void ExpectReports(const std::vector<HidWire>& expected, const std::string& what) {
        const auto seen = camera_.model.TakeTransfers();
        std::size_t at = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(what + " report " + std::to_string(i));
            ASSERT_LT(at, seen.size());
            const auto& t = seen[at++];
            EXPECT_TRUE(t.hid);
            EXPECT_TRUE(t.write);
            std::vector<uint8_t> report = {0xAA, expected[i].command, expected[i].count};
            report.insert(report.end(), expected[i].payload.begin(), expected[i].payload.end());
            ASSERT_LE(report.size(), 64u);
            report.resize(64, 0);
            EXPECT_EQ(std::vector<uint8_t>(t.block.begin(), t.block.end()), report);
            if ((expected[i].command & 0x80) != 0) {
                ASSERT_LT(at, seen.size());
                const auto& answer = seen[at++];
                EXPECT_FALSE(answer.write);
                EXPECT_EQ(answer.block[0], 0xAA);
                EXPECT_EQ(answer.block[1], expected[i].command);
            }
        }
        EXPECT_EQ(at, seen.size()) << what << ": more reports than expected";
    }

    TempBus bus_;
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_K, "HID1", 60.0};
    SessionInfo session_;
    std::unique_ptr<HidProtocol> protocol_;
};
