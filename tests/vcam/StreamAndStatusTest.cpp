/*
 * Checks the camera's ids against the SDK's and the byte layouts the camera produces: the status
 * payload built from a CameraState, and the blocks BasicStream writes into a sample buffer.
 * Multi-byte fields are read back little-endian at fixed offsets, so a field that moves shows up
 * as a mismatch.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device/types.h"
#include "model/CameraModel.h"
#include "model/CameraModels.h"
#include "model/StatusRecord.h"
#include "morvex_api.h"
#include "usb/BasicStream.h"

TEST(CameraModelsTest, TheCamerasIdsAreTheOnesTheSdkKnows) {
    EXPECT_EQ(vcam::kVendorId, kMakerVendorId);
    const auto* n = vcam::findCameraModel("VEXA_N");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->deviceType, VEXA_N);
    EXPECT_EQ(n->pid, 0x0101);
    // VEXA_P has no entry in this table, so looking it up by name yields null.
    EXPECT_EQ(vcam::findCameraModel("VEXA_P"), nullptr);  // a network camera
    EXPECT_EQ(vcam::cameraModelOfType(VEXA_K)->pid, 0x0103);
}

TEST(StatusRecordTest, EchoesTheSettingsAtTheirBytes) {
    vcam::CameraState s = vcam::defaultCameraState(VEXA_N);
    s.slaveMode = 1;
    s.dataMode = 11;
    s.depthRange = 4;
    s.pulse = {0x34, 0x12, 0, 0, 0};
    s.irS2Enable = 1;
    s.gmmGain = 0x0506;
    s.thresholdTimes10 = 300;
    s.wdr = {3, 0, 2, 3, 2, 6, 2};
    const auto p = vcam::buildStatusPayload(s);
    // Byte 20 holds wdr[0], which is 3, and 2 * 3 bytes follow it: 21 + 6 = 27, so the seven wdr
    // values fill bytes 20-26.
    ASSERT_EQ(p.size(), 21u + 2 * 3);  // the length the payload's byte 20 announces
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[6], 11);
    EXPECT_EQ(p[7], 4);
    EXPECT_EQ(p[8] | p[9] << 8, 0x1234);
    EXPECT_EQ(p[10], 1);
    EXPECT_EQ(p[11] | p[12] << 8, 0x0506);
    // Width and height aren't set above; 640 and 360 come from VEXA_N's defaults.
    EXPECT_EQ(p[13] | p[14] << 8, 640);
    EXPECT_EQ(p[15] | p[16] << 8, 360);
    EXPECT_EQ(p[17] | p[18] << 8, 300);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 20, p.begin() + 27),
              (std::vector<uint8_t>{3, 0, 2, 3, 2, 6, 2}));
}

TEST(StatusRecordTest, LengthsByModel) {
    vcam::CameraState k = vcam::defaultCameraState(VEXA_K);
    k.dataMode = 101;
    const auto pk = vcam::buildStatusPayload(k);
    ASSERT_EQ(pk.size(), 28u);
    EXPECT_EQ(pk[27], 2);  // data mode - 99
    vcam::CameraState n = vcam::defaultCameraState(VEXA_N);
    EXPECT_EQ(vcam::buildStatusPayload(n).size(), 21u);
}

TEST(BasicStreamTest, WritesDepthSyncAndStatusBlocks) {
    vcam::BasicStream stream;
    vcam::StreamSettings settings;
    settings.syncByte = 7;
    settings.dataMode = 11;
    settings.depthRange = 5;
    settings.statusPayload = {1, 2, 3};
    std::vector<uint8_t> buffer(600000);
    const std::size_t n = stream.nextBuffer(buffer.data(), buffer.size(), 3, settings);
    // The depth head is 5 bytes (a tag, three length bytes and the range), then 460800 depth
    // bytes, a 6-byte sync block, and the status block: a tag, a two-byte length and the 3 payload
    // bytes.
    ASSERT_EQ(n, 5 + 460800 + 6 + 3 + 3u);
    EXPECT_EQ(buffer[0], 0x21);
    EXPECT_EQ(buffer[1] | buffer[2] << 8 | buffer[3] << 16, 460800);
    EXPECT_EQ(buffer[4], 5);  // the range rides in the length's high byte in the multi-range modes
    const uint8_t* sync = buffer.data() + 5 + 460800;
    EXPECT_EQ(std::vector<uint8_t>(sync, sync + 6), (std::vector<uint8_t>{0x24, 1, 0, 0, 0, 7}));
    const uint8_t* status = sync + 6;
    EXPECT_EQ(std::vector<uint8_t>(status, status + 6), (std::vector<uint8_t>{0x2C, 3, 0, 1, 2, 3}));

    settings.dataMode = 2;
    settings.depthEnabled = false;
    settings.statusPayload.clear();
    // With depth off and no status payload, only the 6-byte sync block is left, so a 5-byte buffer
    // is too small and the call returns 0.
    EXPECT_EQ(stream.nextBuffer(buffer.data(), buffer.size(), 4, settings), 6u);
    EXPECT_EQ(stream.nextBuffer(buffer.data(), 5, 4, settings), 0u);  // does not fit
}
