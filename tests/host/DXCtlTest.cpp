/*
 * Drives DXCtl against a virtual camera on a private bus: opening by video record, reading raw
 * sample buffers, sending commands to the extension unit, and the faults the virtual camera can
 * inject. Reads are checked by splitting the returned buffer into typed blocks with blocksOf.
 * Unplug and close paths are also checked through the SDK log, which logCount reads back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/LogCustom.h"
#include "host/BusMessage.h"
#include "platforms/DXCtl.h"
#include "support/TempBus.h"
#include "usb/VirtualUsbCamera.h"

using namespace std::chrono_literals;
namespace bus = host::bus;

namespace {

// Capacity passed to every read except the deliberately small one; it also sets the size of the
// oversized block injected later, so that block alone is as large as the whole buffer.
constexpr uint32_t kReadBuffer = 8696254;

// Non-owning view of one block; payload points into the read buffer and is valid only while that
// buffer lives.
struct Block {
    uint8_t kind;
    uint32_t length;
    const uint8_t* payload;
};

// The typed blocks of a raw buffer; stops at the first block that does not fit.
std::vector<Block> blocksOf(const uint8_t* data, std::size_t size) {
    std::vector<Block> blocks;
    std::size_t at = 0;
    while (at < size) {
        const uint8_t kind = data[at];
        // Kind 0x2C has a three-byte head with a 16-bit little-endian length; every other kind has
        // a five-byte head whose bytes 1 to 3 hold a 24-bit length. In the stream test, 5 +
        // 460800, 5 + 1 and 3 + 21 bytes tile the buffer exactly.
        const std::size_t head = kind == 0x2C ? 3 : 5;
        // Both checks subtract from size only while at < size, so nothing wraps; a head or payload
        // running past the end ends the scan without a partial block.
        if (size - at < head) break;
        const uint32_t length = kind == 0x2C
                                    ? uint32_t(data[at + 1] | data[at + 2] << 8)
                                    : uint32_t(data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16);
        if (size - at - head < length) break;
        blocks.push_back({kind, length, data + at + head});
        at += head + length;
    }
    return blocks;
}

// How often text stands in the SDK log written since the fixture began (each test has its own).
std::size_t logCount(const std::string& text) {
    // Closing the log first gets everything written so far into the file before it is read.
    LogCustom::instance().close();
    std::ifstream in(LogCustom::instance().logFilePath());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string log = ss.str();
    std::size_t n = 0;
    // Searching again from one past each hit also counts overlapping occurrences.
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

class DXCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCustom::instance().Init();
        ASSERT_EQ(camera_.attachResult, 0);
        std::strncpy(record_.devicePath, camera_.device.DevicePath().c_str(), sizeof record_.devicePath - 1);
        dx_.SetCommandTimeout(150ms);
    }

    int Read(std::vector<uint8_t>& buffer, uint32_t* size) {
        return dx_.ReadData(buffer.data(), uint32_t(buffer.size()), size);
    }

    // Reads until a buffer arrives (a stream that just started may need a frame period).
    int ReadOne(std::vector<uint8_t>& buffer, uint32_t* size) {
        // Up to twenty attempts; the result is the last one's, so -1 means none delivered a
        // buffer.
        int rc = -1;
        for (int i = 0; i < 20 && rc != 0; ++i)
            rc = Read(buffer, size);
        return rc;
    }

    // Members are built in declaration order, so the bus exists before the camera attaches to it,
    // and the camera before DXCtl is made on the same path.
    TempBus bus_;
    vcam::VirtualUsbCamera camera_{bus_.path(), VEXA_N, "DX1", 200.0};
    DXCtl dx_{bus_.path()};
    VideoOpenRecord record_;
};

}  // namespace

TEST_F(DXCtlTest, OpenNeedsAVideoRecordOfAnAttachedDevice) {
    // A HID open argument is refused: only a video record naming an attached device opens. A path
    // with an unknown serial and an empty record fail as well.
    EXPECT_EQ(dx_.OpenDevice(HidOpenArgument{0x3A9C, 0x0101}), -1);
    VideoOpenRecord missing;
    std::strcpy(missing.devicePath, "usb#vid_3a9c&pid_0101&mi_00#NOPE#video");
    EXPECT_EQ(dx_.OpenDevice(missing), -1);
    EXPECT_EQ(dx_.OpenDevice(VideoOpenRecord{}), -1);
    EXPECT_FALSE(dx_.IsOpen());
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    EXPECT_EQ(dx_.OpenDevice(record_), 0);  // already open
    EXPECT_TRUE(dx_.IsOpen());
}

TEST_F(DXCtlTest, ReadDataDeliversTheCamerasRawBuffers) {
    // The state is set before opening, so the first sample already carries mode 2 and range 4 in
    // its 0x2C block.
    camera_.model.Update([](vcam::CameraState& s) {
        s.dataMode = 2;
        s.depthRange = 4;
    });
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    ASSERT_EQ(dx_.StartStream(), 0);
    std::vector<uint8_t> buffer(kReadBuffer);
    uint32_t size = 0;
    ASSERT_EQ(ReadOne(buffer, &size), 0);
    const auto blocks = blocksOf(buffer.data(), size);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].kind, 0x21);
    EXPECT_EQ(blocks[0].length, 460800u);
    EXPECT_EQ(blocks[1].kind, 0x24);
    EXPECT_EQ(blocks[1].length, 1u);
    EXPECT_EQ(blocks[2].kind, 0x2C);
    EXPECT_EQ(blocks[2].length, 21u);    // VEXA_N without WDR ranges
    EXPECT_EQ(blocks[2].payload[6], 2);  // data mode
    EXPECT_EQ(blocks[2].payload[7], 4);  // depth range
    // Heads and payloads add up to the whole read, so nothing follows the three blocks.
    EXPECT_EQ(5 + 460800 + 6 + 3 + 21u, size);
    EXPECT_EQ(dx_.StopStream(), 0);
}

TEST_F(DXCtlTest, ReadDataFailsAfterAboutSeventyMillisecondsWithoutASample) {
    ASSERT_EQ(dx_.OpenDevice(record_), 0);  // open, not streaming
    std::vector<uint8_t> buffer(kReadBuffer);
    uint32_t size = 12345;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(buffer, &size), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 65ms);
    EXPECT_LT(waited, 500ms);
    EXPECT_EQ(size, 12345u);
}

TEST_F(DXCtlTest, ASampleLargerThanTheBufferIsRefusedNotCopied) {
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    ASSERT_EQ(dx_.StartStream(), 0);
    std::vector<uint8_t> small(4096, 0xEE);
    uint32_t size = 7;
    int rc = 0;
    for (int i = 0; i < 20; ++i) {
        rc = Read(small, &size);
        // Stops at the first failure once a sample has been sent, so the failure comes from a
        // sample too large for the buffer, not from a stream with nothing yet.
        if (camera_.device.SamplesSent() > 0 && rc == -1) break;
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(size, 7u);
    // Every byte still holds 0xEE: nothing was copied into the short buffer.
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xEE), long(small.size()));

    // A block too large for the reader's whole buffer is refused the same way.
    camera_.device.Faults().oversizeBlockBytes = kReadBuffer;
    std::vector<uint8_t> buffer(kReadBuffer);
    ASSERT_TRUE(eventually([&] { return Read(buffer, &size) == -1 && camera_.device.SamplesSent() > 3; }));
}

TEST_F(DXCtlTest, CommandsTravelAsOneBlockToTheExtensionUnit) {
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    uint8_t set[3] = {1, 0xFA, 0};  // threshold 25 x 10
    ASSERT_EQ(dx_.SetCmd(2, set, 3, 3, kCmdSet), 0);
    uint8_t announce[3] = {0, 1, 0};
    ASSERT_EQ(dx_.SetCmd(3, announce, 3, 3, kCmdSet), 0);
    uint8_t get[3] = {};
    ASSERT_EQ(dx_.SetCmd(2, get, 3, 3, kCmdGet), 0);
    EXPECT_EQ(get[0], 1);
    EXPECT_EQ(get[1], 0xFA);

    // Each SetCmd made exactly one transfer: writes for the two sets, a read for the get.
    const auto transfers = camera_.model.TakeTransfers();
    ASSERT_EQ(transfers.size(), 3u);
    EXPECT_TRUE(transfers[0].write);
    EXPECT_EQ(transfers[0].group, 2u);
    EXPECT_EQ(transfers[0].block[1], 0xFA);
    // After the three payload bytes the rest of the block is 61 zeros, so a short payload is
    // padded out.
    EXPECT_EQ(std::count(transfers[0].block.begin() + 3, transfers[0].block.end(), 0), 61);
    EXPECT_FALSE(transfers[2].write);
}

TEST_F(DXCtlTest, BadCommandsGetAClearErrorAndSendNothing) {
    uint8_t block[80] = {};
    EXPECT_EQ(dx_.SetCmd(2, block, 3, 3, kCmdSet), -1);  // not open
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    // A length of 65, a length of -1, a null payload and mode 2 are each refused before anything
    // is sent.
    EXPECT_EQ(dx_.SetCmd(2, block, 65, 65, kCmdSet), -1);
    EXPECT_EQ(dx_.SetCmd(2, block, 65, 65, kCmdGet), -1);
    EXPECT_EQ(dx_.SetCmd(2, block, -1, -1, kCmdSet), -1);
    EXPECT_EQ(dx_.SetCmd(2, nullptr, 3, 3, kCmdSet), -1);
    EXPECT_EQ(dx_.SetCmd(2, block, 3, 3, 2), -1);
    EXPECT_TRUE(camera_.model.TakeTransfers().empty());

    EXPECT_EQ(dx_.SetConnectStatus(0), 0);
    EXPECT_EQ(dx_.SetCmd(7, block, 1, 1, kCmdSet), -1);
    EXPECT_TRUE(camera_.model.TakeTransfers().empty());
}

TEST_F(DXCtlTest, RefusedAndUnansweredCommandsFail) {
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    uint8_t payload[4] = {9, 0, 0, 0};
    camera_.device.Faults().refuseCommands = true;
    EXPECT_EQ(dx_.SetCmd(9, payload, 1, 1, kCmdSet), -1);
    EXPECT_EQ(dx_.SetCmd(9, payload, 1, 1, kCmdGet), -1);
    // A write the camera itself refuses (depth range above 8).
    camera_.device.Faults().refuseCommands = false;
    EXPECT_EQ(dx_.SetCmd(9, payload, 1, 1, kCmdSet), -1);

    // A muted camera never answers, so each command must give up on its own wait; both together
    // must end in under two seconds.
    camera_.device.Faults().muteCommands = true;
    const auto start = std::chrono::steady_clock::now();
    payload[0] = 3;
    EXPECT_EQ(dx_.SetCmd(9, payload, 1, 1, kCmdSet), -1);
    EXPECT_EQ(dx_.SetCmd(9, payload, 1, 1, kCmdGet), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    camera_.device.Faults().muteCommands = false;
    camera_.device.Faults().zeroLengthProbe = true;
    payload[0] = 0x77;
    // An empty probe answer gives -2, distinct from the -1 of other failures, and the payload
    // keeps its 0x77.
    EXPECT_EQ(dx_.SetCmd(9, payload, 1, 1, kCmdGet), -2);
    EXPECT_EQ(payload[0], 0x77);
}

TEST_F(DXCtlTest, ACameraUnpluggedWhileStreamingFailsReadsAndStillCloses) {
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    camera_.device.Faults().unplugAfterFrames = 3;
    ASSERT_EQ(dx_.StartStream(), 0);
    std::vector<uint8_t> buffer(kReadBuffer);
    uint32_t size = 0;
    int delivered = 0;
    for (int i = 0; i < 40 && camera_.device.IsAttached(); ++i)
        delivered += Read(buffer, &size) == 0 ? 1 : 0;
    ASSERT_FALSE(camera_.device.IsAttached());
    // Buffers already under way before the unplug may still be read; this drains them before the
    // failures are checked.
    while (Read(buffer, &size) == 0)
        ++delivered;  // what was already under way
    // At most three successful reads in all, one for each frame sent before the unplug.
    EXPECT_LE(delivered, 3);
    EXPECT_EQ(Read(buffer, &size), -1);
    uint8_t payload[1] = {1};
    EXPECT_EQ(dx_.SetCmd(7, payload, 1, 1, kCmdSet), -1);
    // StopStream on a vanished camera fails, yet CloseDevice still succeeds and later reads keep
    // failing.
    EXPECT_EQ(dx_.StopStream(), -1);
    EXPECT_EQ(dx_.CloseDevice(), 0);
    EXPECT_EQ(Read(buffer, &size), -1);
    // The loss is logged once, not once per failed read or command.
    EXPECT_EQ(logCount("device is gone."), 1u);
}

TEST_F(DXCtlTest, CloseWhileStreamingStopsTheStreamBeforeReleasingTheCapture) {
    ASSERT_EQ(dx_.OpenDevice(record_), 0);
    ASSERT_EQ(dx_.StartStream(), 0);
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        std::vector<uint8_t> buffer(kReadBuffer);
        uint32_t size = 0;
        while (reading.load()) {
            if (dx_.ReadData(buffer.data(), uint32_t(buffer.size()), &size) == 0) reads.fetch_add(1);
        }
    });
    ASSERT_TRUE(eventually([&] { return reads.load() >= 2; }));
    // Closes from this thread while the reader may be inside ReadData; the reader is stopped and
    // joined only afterwards.
    EXPECT_EQ(dx_.CloseDevice(), 0);
    reading.store(false);
    reader.join();
    EXPECT_FALSE(dx_.IsOpen());
    ASSERT_TRUE(eventually([&] { return camera_.device.ConnectionCount() == 0; }));
    const auto journal = camera_.device.RequestJournal();
    ASSERT_FALSE(journal.empty());
    // The last request the camera received is the stream stop, so the stream was stopped before
    // the connection was released.
    EXPECT_EQ(journal.back(), bus::kStreamStop);
    // The reader's last read ends with the close: nothing in the log reads as a lost camera.
    EXPECT_EQ(logCount("device is gone."), 0u);
    // Opens again after a close.
    EXPECT_EQ(dx_.OpenDevice(record_), 0);
}
