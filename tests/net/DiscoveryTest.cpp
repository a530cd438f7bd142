// Network camera discovery as a table of announcements and update passes, and one camera heard
// over the loopback broadcast.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NetCamera.h"
#include "device/EnumSocketDevice.h"
#include "device/types.h"
#include "support/TempBus.h"

using namespace std::chrono;

namespace {

struct Announcement {
    uint8_t tof = 1;
    uint8_t rgb = 1;
    std::string ip = "127.0.0.1";
    uint8_t type = 1;
    std::string sn = "NET0001";
    uint8_t state = 0;
    std::string peer = "127.0.0.1";

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> d(64, 0);
        d[0] = 0x55;
        d[2] = 64;
        d[3] = tof;
        d[4] = rgb;
        std::memcpy(&d[5], ip.data(), std::min<std::size_t>(ip.size(), 16));
        d[21] = type;
        std::memcpy(&d[22], sn.data(), std::min<std::size_t>(sn.size(), 30));
        d[52] = state;
        std::memcpy(&d[53], peer.data(), std::min<std::size_t>(peer.size(), 11));
        return d;
    }
};

in_addr addressOf(const std::string& text) {
    in_addr a{};
    ::inet_pton(AF_INET, text.c_str(), &a);
    return a;
}

using List = std::vector<std::unique_ptr<DeviceInfo>>;

class Discovery : public ::testing::Test {
protected:
    bool hear(const Announcement& a) {
        const auto d = a.bytes();
        return discovery_.HandleDatagram(d.data(), d.size(), addressOf(a.ip));
    }
    void pass() { discovery_.UpdateDeviceListInfo(list_); }
    DeviceInfo* find(const std::string& uri) {
        for (auto& e : list_)
            if (uri == e->uri) return e.get();
        return nullptr;
    }

    TempBus bus_;  // a private log folder
    EnumSocketDevice discovery_{0};
    List list_;
};

}  // namespace

TEST_F(Discovery, TwoSessionsAndOneColour) {
    Announcement a;
    a.tof = 2;
    a.rgb = 1;
    ASSERT_TRUE(hear(a));
    pass();
    ASSERT_EQ(list_.size(), 1u);
    const DeviceInfo& e = *list_[0];
    EXPECT_STREQ(e.uri, "VEXA_P:NET0001");
    EXPECT_EQ(e.deviceType, VEXA_P);
    EXPECT_EQ(e.state, MX_DEVICE_STATE_PRESENT);
    ASSERT_EQ(e.sessionCount(), 2);
    struct Expect {
        uint16_t cmd, data;
        int colour;
    } expect[] = {{9008, 9009, 1}, {9018, 9019, 0}};
    for (int i = 0; i < 2; ++i) {
        const SessionInfo& s = e.sessions[std::size_t(i)];
        EXPECT_EQ(s.linkType, kLinkNetwork) << i;
        EXPECT_EQ(s.deviceType, VEXA_P) << i;
        EXPECT_EQ(s.network.cmdPort, expect[i].cmd) << i;
        EXPECT_EQ(s.network.dataPort, expect[i].data) << i;
        EXPECT_EQ(s.featureFlags & 1, expect[i].colour) << i;
        EXPECT_EQ(s.orientation, -1) << i;
        EXPECT_EQ(s.supportModes, (std::vector<int32_t>{0, 1, 2, 10, 11, 12, 13})) << i;
        const uint8_t ip[4] = {127, 0, 0, 1};
        EXPECT_EQ(std::memcmp(s.network.ip, ip, 4), 0) << i;
    }
    // Heard again: the same entry, no second one.
    ASSERT_TRUE(hear(a));
    pass();
    EXPECT_EQ(list_.size(), 1u);

    Announcement lite;
    lite.type = 2;
    lite.sn = "LITE7";
    lite.rgb = 0;
    ASSERT_TRUE(hear(lite));
    pass();
    ASSERT_NE(find("VEXA_Plite:LITE7"), nullptr);
    EXPECT_EQ(find("VEXA_Plite:LITE7")->sessions[0].featureFlags & 1, 0);
}

TEST_F(Discovery, InUseIsNotListedUntilAvailable) {
    Announcement a;
    a.state = 1;
    ASSERT_TRUE(hear(a));
    pass();
    EXPECT_TRUE(list_.empty());
    a.state = 0;
    ASSERT_TRUE(hear(a));
    pass();
    ASSERT_EQ(list_.size(), 1u);
    // In use by another host: the entry says so.
    a.state = 1;
    ASSERT_TRUE(hear(a));
    pass();
    EXPECT_EQ(list_[0]->state, MX_DEVICE_STATE_OPENED);
    // An entry the manager marked unconnected is not revived by announcements.
    list_[0]->state = MX_DEVICE_STATE_UNCONNECTED;
    a.state = 0;
    ASSERT_TRUE(hear(a));
    pass();
    EXPECT_EQ(list_[0]->state, MX_DEVICE_STATE_UNCONNECTED);
}

TEST_F(Discovery, SilentCamerasAgeOut) {
    Announcement present;
    present.sn = "PRESENT";
    Announcement open;
    open.sn = "OPEN";
    ASSERT_TRUE(hear(present));
    ASSERT_TRUE(hear(open));
    pass();
    ASSERT_EQ(list_.size(), 2u);
    // The open camera's entry has a device (a stand-in: discovery only asks whether there is one).
    static int standIn = 0;
    DeviceInfo* opened = find("VEXA_P:OPEN");
    opened->pDevice =
        std::shared_ptr<BaseDevice>(std::shared_ptr<void>(), reinterpret_cast<BaseDevice*>(&standIn));
    opened->state = MX_DEVICE_STATE_OPENED;

    for (int i = 0; i < EnumSocketDevice::kMaxSilentPasses - 1; ++i)
        pass();
    EXPECT_NE(find("VEXA_P:PRESENT"), nullptr);
    EXPECT_EQ(opened->missCount, EnumSocketDevice::kMaxSilentPasses - 1);
    pass();
    // A camera that is not open leaves the list; an open one stays for the manager to judge.
    EXPECT_EQ(find("VEXA_P:PRESENT"), nullptr);
    ASSERT_EQ(find("VEXA_P:OPEN"), opened);
    pass();
    EXPECT_EQ(discovery_.RecordCount(), 0u);
    EXPECT_EQ(find("VEXA_P:OPEN"), opened);
    opened->pDevice.reset();
}

TEST_F(Discovery, NewAddressUpdatesTheEntry) {
    Announcement a;
    ASSERT_TRUE(hear(a));
    pass();
    a.ip = "127.0.0.2";
    ASSERT_TRUE(hear(a));
    for (int i = 0; i < 2 * EnumSocketDevice::kMaxSilentPasses; ++i) {
        ASSERT_TRUE(hear(a));
        pass();
    }
    ASSERT_EQ(list_.size(), 1u);
    const uint8_t ip[4] = {127, 0, 0, 2};
    EXPECT_EQ(std::memcmp(list_[0]->sessions[0].network.ip, ip, 4), 0);
    EXPECT_EQ(discovery_.RecordCount(), 1u);  // the old address's record aged out
}

TEST_F(Discovery, UnknownModelAddsNothing) {
    Announcement a;
    a.type = 3;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(hear(a));
        pass();
    }
    EXPECT_TRUE(list_.empty());
    EXPECT_EQ(discovery_.RecordCount(), 1u);
}

TEST_F(Discovery, BadAnnouncementsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string sender;
        bool accepted;
    };
    Announcement base;
    auto with = [&](auto change) {
        Announcement a = base;
        change(a);
        return a.bytes();
    };
    auto shortOne = base.bytes();
    shortOne.resize(63);
    auto longOne = base.bytes();
    longOne.push_back(0);
    auto unterminatedIp = base.bytes();
    std::memset(&unterminatedIp[5], '1', 16);
    const std::string thirty(30, 'S');
    const Case cases[] = {
        {"63 bytes", shortOne, "127.0.0.1", false},
        {"65 bytes", longOne, "127.0.0.1", false},
        {"ip without terminator", unterminatedIp, "127.0.0.1", false},
        {"ip not an address", with([](Announcement& a) { a.ip = "camera"; }), "127.0.0.1", false},
        {"another sender's address", base.bytes(), "127.0.0.9", false},
        {"empty serial", with([](Announcement& a) { a.sn = ""; }), "127.0.0.1", false},
        {"serial with a space", with([](Announcement& a) { a.sn = "A B"; }), "127.0.0.1", false},
        {"no session", with([](Announcement& a) { a.tof = 0; }), "127.0.0.1", false},
        {"more colour than sessions", with([](Announcement& a) { a.rgb = 2; }), "127.0.0.1", false},
        {"serial of 30 without terminator", with([&](Announcement& a) { a.sn = thirty; }), "127.0.0.1", true},
        {"peer text of 11 without terminator", with([](Announcement& a) { a.peer = "127.000.0.1"; }),
         "127.0.0.1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(discovery_.HandleDatagram(c.bytes.data(), c.bytes.size(), addressOf(c.sender)), c.accepted)
            << c.what;
    }
    pass();
    EXPECT_EQ(list_.size(), 2u);
    EXPECT_NE(find("VEXA_P:" + thirty), nullptr);
    EXPECT_NE(find("VEXA_P:NET0001"), nullptr);
}

TEST(DiscoveryOverLoopback, HearsTheVirtualCameraAndStopsPromptly) {
    TempBus bus;
    NetCamera camera(VEXA_Plite, "LOOP01");
    ASSERT_EQ(camera.startResult, 0);
    EnumSocketDevice discovery;
    discovery.Start();
    ASSERT_TRUE(eventually([&] { return discovery.RecordCount() == 1; }, 3000));
    List list;
    discovery.UpdateDeviceListInfo(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0]->uri, "VEXA_Plite:LOOP01");
    const auto start = steady_clock::now();
    discovery.Stop();
    EXPECT_LT(steady_clock::now() - start, milliseconds(300));
}

TEST_F(Discovery, RecordsAreBoundedPerAddressAndInAll) {
    // One host announcing many serial numbers is remembered for a few of them only.
    Announcement flood;
    flood.ip = "127.0.0.9";
    std::size_t accepted = 0;
    for (int i = 0; i < 2000; ++i) {
        flood.sn = "FLOOD" + std::to_string(i);
        accepted += hear(flood) ? 1 : 0;
    }
    EXPECT_EQ(accepted, EnumSocketDevice::kMaxRecordsPerAddress);
    EXPECT_EQ(discovery_.RecordCount(), EnumSocketDevice::kMaxRecordsPerAddress);
    // A serial number already known is still heard.
    flood.sn = "FLOOD0";
    EXPECT_TRUE(hear(flood));

    // Many hosts: as many cameras as a record table holds.
    for (int i = 0; i < 200; ++i) {
        Announcement a;
        a.ip = "127.0.1." + std::to_string(i);
        a.sn = "HOST" + std::to_string(i);
        hear(a);
    }
    EXPECT_EQ(discovery_.RecordCount(), EnumSocketDevice::kMaxRecords);
    pass();
    EXPECT_EQ(list_.size(), EnumSocketDevice::kMaxRecords);

    // Records of silent cameras age out and make room again.
    for (int i = 0; i < EnumSocketDevice::kMaxSilentPasses; ++i)
        pass();
    EXPECT_EQ(discovery_.RecordCount(), 0u);
    Announcement late;
    late.ip = "127.0.2.1";
    late.sn = "LATE";
    EXPECT_TRUE(hear(late));
}
