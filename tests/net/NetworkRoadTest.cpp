// The network road end to end through the exported functions, with in-process virtual network
// cameras on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "NetCamera.h"
#include "host/BusSocket.h"
#include "support/TempBus.h"

using namespace std::chrono;

namespace {

class NetworkRoad : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("MORVEX_NETWORK_DISCOVERY", "1", 1); }
    void TearDown() override {
        // The SDK's log tells why a road failed.
        if (HasFailure()) std::system(("tail -n 60 $(find " + bus_.root() + " -name '*.txt') 1>&2").c_str());
        if (initialised_) {
            EXPECT_EQ(Mx2_Shutdown(), 0);
        }
    }

    void initialise() {
        ASSERT_EQ(Mx2_Initialize(), 0);
        initialised_ = true;
    }

    // The index of the listed camera with this uri, or -1 when it is not listed (yet).
    static int indexOf(const std::string& uri, int32_t* state = nullptr) {
        uint32_t count = 0;
        Mx2_GetDeviceCount(&count);
        for (uint32_t i = 0; i < 8; ++i) {
            MxDeviceInfo info{};
            if (Mx2_GetDeviceInfo(&info, i) != 0) break;
            if (uri == info.uri) {
                if (state != nullptr) *state = info.state;
                return int(i);
            }
        }
        return -1;
    }

    static bool listedAs(const std::string& uri, int32_t state, int timeoutMs = 4000) {
        return eventually(
            [&] {
                int32_t s = 0;
                return indexOf(uri, &s) >= 0 && s == state;
            },
            timeoutMs);
    }

    static uint32_t readUntil(MxDeviceHandle handle, int session, uint32_t wanted, int tries = 300) {
        uint32_t seen = 0;
        for (int i = 0; i < tries && (seen & wanted) != wanted; ++i) {
            uint32_t mask = 0;
            if (Mx2_ReadNextFrame(handle, session, &mask) == 0) seen |= mask;
        }
        return seen;
    }

    TempBus bus_;
    bool initialised_ = false;
};

// Depth of the wall patch against the scene, as the USB road checks it.
void checkDepthAgainstScene(MxDeviceHandle handle, int session, const vcam::SceneStreamSource& scene) {
    int32_t range = -1;
    ASSERT_EQ(Mx2_GetDepthRange(handle, session, &range), 0);
    // Buffers the camera sent before the first start's range change are still on their way.
    for (const auto settled = steady_clock::now() + milliseconds(600); steady_clock::now() < settled;) {
        uint32_t mask = 0;
        Mx2_ReadNextFrame(handle, session, &mask);
    }
    const vcam::Pinhole pinhole = vcam::Scene::pinholeFor(480);
    int checked = 0;
    for (int tries = 0; checked < 5 && tries < 400; ++tries) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, session, &mask) != 0 || (mask & MX_FRAME_READY_DEPTH) == 0) continue;
        MxFrame frame{};
        ASSERT_EQ(Mx2_GetFrame(handle, session, MxDepthFrame, &frame), 0);
        ASSERT_EQ(int{frame.width}, 640);
        ASSERT_EQ(int{frame.height}, 480);
        if (int(frame.depthRange) != range) continue;
        MxMeasuringRange limits{};
        ASSERT_EQ(Mx2_GetMeasuringRange(handle, session, range, &limits), 0);
        const float effectiveMax = limits.effectiveMaxDepth[range % 3];
        const auto* depth = reinterpret_cast<const uint16_t*>(frame.pFrameData);
        for (int v = 60; v < 100; v += 10) {
            for (int u = 280; u < 360; u += 10) {
                const float expected = scene.scene().depthAt(float(u), float(v), pinhole);
                EXPECT_NEAR(depth[v * 640 + u], expected <= effectiveMax ? expected : 0.0f, 15.0f)
                    << "pixel " << u << "," << v;
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace

TEST_F(NetworkRoad, FoundOpenedStreamedAndClosed) {
    NetCamera camera(VEXA_P, "NETSN0001");
    ASSERT_EQ(camera.startResult, 0);
    initialise();
    const std::string uri = "VEXA_P:NETSN0001";
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT));
    MxDeviceInfo info{};
    ASSERT_EQ(Mx2_GetDeviceInfo(&info, uint32_t(indexOf(uri))), 0);
    EXPECT_EQ(int{info.deviceType}, VEXA_P);
    EXPECT_EQ(int{info.sessionCount}, 1);

    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(eventually([&] { return camera.device.HostConnected(); }));
    // The camera announces itself in use; the entry stays opened.
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_OPENED));

    // Settings round trip.
    ASSERT_EQ(Mx2_SetThreshold(handle, 0, 42), 0);
    uint16_t threshold = 0;
    ASSERT_EQ(Mx2_GetThreshold(handle, 0, &threshold), 0);
    EXPECT_EQ(threshold, 420);  // the camera keeps ten times the value
    char text[32] = {};
    int32_t size = sizeof text;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyDeviceSN, text, &size), 0);
    EXPECT_STREQ(text, "NETSN0001");
    const char mac[] = "02:11:22:33:44:55";
    ASSERT_EQ(Mx2_SetProperty(handle, 0, MxPropertyMACAddress, mac, int32_t(std::strlen(mac))), 0);
    std::memset(text, 0, sizeof text);
    size = sizeof text;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyMACAddress, text, &size), 0);
    EXPECT_STREQ(text, mac);

    // The network properties.
    const uint8_t tal[11] = {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(Mx2_SetProperty(handle, 0, MxPropertyPrivateTALDelay, tal, sizeof tal), 0);
    uint8_t talBack[11] = {};
    size = sizeof talBack;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyPrivateTALDelay, talBack, &size), 0);
    EXPECT_EQ(std::memcmp(tal, talBack, sizeof tal), 0);
    const char ignored[] = "x";
    ASSERT_EQ(Mx2_SetProperty(handle, 0, MxPropertyUpgradeFlag, ignored, 1), 0);
    std::memset(text, 0, sizeof text);
    size = sizeof text - 1;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyUpgradeFlag, text, &size), 0);
    EXPECT_STREQ(text, "127.0.0.1");  // where the camera would fetch its firmware
    uint8_t modes[34] = {1};
    size = sizeof modes;
    ASSERT_EQ(Mx2_GetProperty(handle, 0, MxPropertyDataModeList, modes, &size), 0);
    EXPECT_GT(int{modes[1]}, 0);

    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    const uint32_t seen = readUntil(handle, 0, MX_FRAME_READY_DEPTH | MX_FRAME_READY_IR | MX_FRAME_READY_RGB);
    EXPECT_EQ(seen & (MX_FRAME_READY_DEPTH | MX_FRAME_READY_IR | MX_FRAME_READY_RGB),
              uint32_t{MX_FRAME_READY_DEPTH | MX_FRAME_READY_IR | MX_FRAME_READY_RGB});
    checkDepthAgainstScene(handle, 0, camera.scene);
    MxFrame frame{};
    uint32_t mask = 0;
    for (int i = 0; i < 100 && (mask & MX_FRAME_READY_IR) == 0; ++i)
        Mx2_ReadNextFrame(handle, 0, &mask);
    ASSERT_EQ(Mx2_GetFrame(handle, 0, MxIRFrame, &frame), 0);
    EXPECT_EQ(int{frame.width} * int{frame.height} * 2, int(frame.dataLen));

    EXPECT_EQ(Mx2_StopStream(handle, 0), 0);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    EXPECT_TRUE(eventually([&] { return !camera.device.HostConnected(); }));
    EXPECT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT));
}

TEST_F(NetworkRoad, SilentCameraIsMarkedAfterFiveMissedHeartbeatsAndCanBeOpenedAgain) {
    NetCamera camera(VEXA_P, "BEAT0001");
    ASSERT_EQ(camera.startResult, 0);
    initialise();
    const std::string uri = "VEXA_P:BEAT0001";
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT));
    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    ASSERT_NE(readUntil(handle, 0, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);

    camera.device.Faults().muteCommands = true;
    const auto muted = steady_clock::now();
    // The SDK stays responsive: the heartbeat waits out one reply at a time under the list lock.
    for (int i = 0; i < 5; ++i) {
        const auto call = steady_clock::now();
        uint32_t count = 0;
        EXPECT_EQ(Mx2_GetDeviceCount(&count), 0);
        EXPECT_LT(steady_clock::now() - call, milliseconds(700));
        std::this_thread::sleep_for(milliseconds(200));
    }
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_UNCONNECTED, 8000));
    // Five heartbeats at 500 ms, each waiting out its reply.
    EXPECT_GE(steady_clock::now() - muted, milliseconds(2000));
    // Reads fail once the camera is marked.
    int fresh = 0;
    for (int i = 0; i < 20; ++i) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) == 0 && mask != 0) ++fresh;
    }
    EXPECT_LE(fresh, 1);  // at most what was decoded before the mark

    // Answering again: closing the lost camera lets discovery list it anew, and it opens.
    camera.device.Faults().muteCommands = false;
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT, 5000));
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    EXPECT_NE(readUntil(handle, 0, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
}

TEST_F(NetworkRoad, LinkClosedMidFrameGivesReadFailuresAndNoStaleFrames) {
    NetCamera camera(VEXA_P, "CUT00001");
    ASSERT_EQ(camera.startResult, 0);
    initialise();
    const std::string uri = "VEXA_P:CUT00001";
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT));
    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    ASSERT_EQ(Mx2_StartStream(handle, 0), 0);
    ASSERT_NE(readUntil(handle, 0, MX_FRAME_READY_DEPTH) & MX_FRAME_READY_DEPTH, 0u);

    camera.device.Faults().closeMidFrame = true;
    ASSERT_TRUE(eventually([&] { return !camera.device.Faults().closeMidFrame.load(); }));
    const uint32_t sent = camera.device.FramesSent();
    // Let what was whole before the cut drain, then nothing more comes.
    for (const auto drained = steady_clock::now() + milliseconds(400); steady_clock::now() < drained;) {
        uint32_t mask = 0;
        Mx2_ReadNextFrame(handle, 0, &mask);
    }
    int fresh = 0;
    const auto start = steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        uint32_t mask = 0;
        if (Mx2_ReadNextFrame(handle, 0, &mask) == 0 && mask != 0) ++fresh;
    }
    EXPECT_EQ(fresh, 0);
    // Each failed read waits for a frame instead of spinning.
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));
    EXPECT_EQ(camera.device.FramesSent(), sent);
    // The camera is found lost: its handle's gets fail, though its command channel still answers.
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_UNCONNECTED));
    uint16_t threshold = 0;
    EXPECT_NE(Mx2_GetThreshold(handle, 0, &threshold), 0);
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
}

namespace {

// The PC's side of one TFTP read (RFC 1350), written apart from the tool's server: takes the read
// request on its own port and serves the image from a second port, a block per acknowledgement.
class TftpPeer {
public:
    TftpPeer() : listen_(udpSocket(&port_)) {}
    uint16_t port() const { return port_; }

    // The request's name and mode, or empty when none came.
    std::string takeRequest(sockaddr_in* from) {
        uint8_t buffer[600];
        const ssize_t n = receive(listen_.get(), buffer, sizeof buffer, from);
        if (n < 4 || buffer[0] != 0 || buffer[1] != 1) return {};
        return std::string(reinterpret_cast<const char*>(buffer + 2), std::size_t(n) - 2);
    }

    // Serves image to the requester; false when an acknowledgement is missing or wrong.
    bool serve(const std::vector<uint8_t>& image, const sockaddr_in& to) {
        uint16_t unused = 0;
        host::UniqueFd transfer(udpSocket(&unused));
        for (std::size_t block = 1, at = 0;; ++block, at += 512) {
            const std::size_t size = std::min<std::size_t>(512, image.size() - at);
            std::vector<uint8_t> data = {0, 3, uint8_t(block >> 8), uint8_t(block)};
            data.insert(data.end(), image.begin() + long(at), image.begin() + long(at + size));
            ::sendto(transfer.get(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
            uint8_t ack[8];
            sockaddr_in from{};
            if (receive(transfer.get(), ack, sizeof ack, &from) != 4) return false;
            if (ack[1] != 4 || ack[2] != uint8_t(block >> 8) || ack[3] != uint8_t(block)) return false;
            if (size < 512) return true;
        }
    }

private:
    static int udpSocket(uint16_t* port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        *port = ntohs(a.sin_port);
        return fd;
    }
    static ssize_t receive(int fd, uint8_t* buffer, std::size_t room, sockaddr_in* from) {
        if (!host::waitReadable(fd, milliseconds(5000))) return -1;
        socklen_t size = sizeof *from;
        return ::recvfrom(fd, buffer, room, 0, reinterpret_cast<sockaddr*>(from), &size);
    }

    uint16_t port_ = 0;
    host::UniqueFd listen_;
};

}  // namespace

TEST_F(NetworkRoad, UpgradeFlagMakesTheCameraFetchItsImageFromThePc) {
    TftpPeer pc;
    vcam::NetworkCameraOptions options;
    options.tftpPort = pc.port();
    NetCamera camera(VEXA_P, "NETSN0003", options);
    ASSERT_EQ(camera.startResult, 0);
    initialise();
    const std::string uri = "VEXA_P:NETSN0003";
    ASSERT_TRUE(listedAs(uri, MX_DEVICE_STATE_PRESENT));
    MxDeviceHandle handle = nullptr;
    ASSERT_EQ(Mx2_OpenDevice(uri.c_str(), &handle), 0);
    EXPECT_EQ(camera.device.Upgrade().state, vcam::TftpFetchStatus::Idle);

    // Whatever the caller passes, the flag carries the address the PC talks to the camera from.
    const char ignored[] = "x";
    ASSERT_EQ(Mx2_SetProperty(handle, 0, MxPropertyUpgradeFlag, ignored, 1), 0);
    sockaddr_in from{};
    EXPECT_EQ(pc.takeRequest(&from), std::string("update.img\0octet\0", 17));
    std::vector<uint8_t> image(512 * 3 + 100);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(pc.serve(image, from));

    ASSERT_TRUE(eventually([&] { return camera.device.Upgrade().state != vcam::TftpFetchStatus::Running; }));
    const vcam::TftpFetchStatus fetched = camera.device.Upgrade();
    EXPECT_EQ(fetched.state, vcam::TftpFetchStatus::Done) << fetched.error;
    EXPECT_EQ(fetched.from, "127.0.0.1");
    EXPECT_EQ(fetched.data, image);
    EXPECT_EQ(fetched.crc32, vcam::Crc32(image.data(), image.size()));
    EXPECT_EQ(Mx2_CloseDevice(handle), 0);
}
