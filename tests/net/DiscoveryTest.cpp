// Network camera discovery as a table of announcements and update passes, one camera heard over
// the loopback broadcast, and real cameras heard through floods of announcements from many
// loopback addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "NetCamera.h"
#include "device/EnumSocketDevice.h"
#include "device/types.h"
#include "host/BusSocket.h"
#include "support/LoopbackPort.h"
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

// Announcements of cameras, each address its own loopback address (127.<net>.x.y) with a few
// serial numbers ("<name>-<address>-<serial>"), sent to a discovery port at a steady rate on a
// thread of its own: a flood of cameras that do not exist, or real cameras at one announcement
// per address every 500 ms.
class AnnouncementFlood {
public:
    AnnouncementFlood(uint16_t port, const std::string& name, int net, int addresses, int serialsPerAddress,
                      int perSecond)
        : port_(port), serialsPerAddress_(serialsPerAddress), perSecond_(perSecond) {
        for (int i = 0; i < addresses; ++i) {
            Announcement a;
            a.ip = addressText(net, i);
            a.peer = a.ip;
            host::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr = addressOf(a.ip);
            if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
                return;
            for (int j = 0; j < serialsPerAddress; ++j) {
                a.sn = serialText(name, i, j);
                announcements_.push_back(a.bytes());
            }
            senders_.push_back(std::move(fd));
        }
        thread_ = std::thread([this] { run(); });
    }
    ~AnnouncementFlood() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    // Every address could be taken as a sender.
    bool ready() const { return thread_.joinable(); }

    static std::string addressText(int net, int address) {
        return "127." + std::to_string(net) + "." + std::to_string(address / 250) + "." +
               std::to_string(address % 250 + 1);
    }
    static std::string serialText(const std::string& name, int address, int serial) {
        return name + "-" + std::to_string(address) + "-" + std::to_string(serial);
    }

private:
    void run() {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr = addressOf("127.0.0.1");
        const auto start = steady_clock::now();
        std::size_t sent = 0;
        while (running_) {
            // Address after address, so that each serial number of one comes in turn.
            const std::size_t due =
                std::size_t(perSecond_ * duration<double>(steady_clock::now() - start).count());
            for (; sent < due; ++sent) {
                const std::size_t address = sent % senders_.size();
                const std::size_t serial = (sent / senders_.size()) % std::size_t(serialsPerAddress_);
                const auto& d = announcements_[address * std::size_t(serialsPerAddress_) + serial];
                ::sendto(senders_[address].get(), d.data(), d.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    const uint16_t port_;
    const int serialsPerAddress_;
    const int perSecond_;
    std::vector<host::UniqueFd> senders_;
    std::vector<std::vector<uint8_t>> announcements_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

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
    ASSERT_NE(find("VEXA_P:PRESENT"), nullptr);
    EXPECT_FALSE(find("VEXA_P:PRESENT")->cameraGone);
    EXPECT_EQ(opened->missCount, EnumSocketDevice::kMaxSilentPasses - 1);
    pass();
    // A camera that is not open is gone: the device list lets its entry go. An open one stays
    // for the heartbeat to judge.
    ASSERT_NE(find("VEXA_P:PRESENT"), nullptr);
    EXPECT_TRUE(find("VEXA_P:PRESENT")->cameraGone);
    EXPECT_FALSE(opened->cameraGone);
    pass();
    EXPECT_EQ(discovery_.RecordCount(), 0u);
    // No longer heard, the open camera's entry goes once its device is closed.
    EXPECT_TRUE(opened->cameraGone);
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

TEST_F(Discovery, RecordsAreBoundedPerAddress) {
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
    // A serial number already known is still heard, but not moved to a host that has its share.
    flood.sn = "FLOOD0";
    EXPECT_TRUE(hear(flood));
    Announcement moved;
    moved.ip = "127.0.0.8";
    moved.sn = "MOVED";
    ASSERT_TRUE(hear(moved));
    moved.ip = flood.ip;
    EXPECT_FALSE(hear(moved));
    // Records of silent cameras age out and make room again.
    for (int i = 0; i < EnumSocketDevice::kMaxSilentPasses + 1; ++i)
        pass();
    EXPECT_EQ(discovery_.RecordCount(), 0u);
    flood.sn = "LATE";
    EXPECT_TRUE(hear(flood));
}

// Cameras heard from more hosts than there is room for, one each: the least recently heard give
// way to new ones from new hosts, except those open here; memory stays bounded.
TEST_F(Discovery, WhenFullTheLeastRecentlyHeardCameraThatIsNotOpenGivesWay) {
    auto camera = [](std::size_t i) {
        Announcement a;
        a.ip = "127.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
        a.sn = "CAM" + std::to_string(i);
        return a;
    };
    for (std::size_t i = 0; i < EnumSocketDevice::kMaxRecords; ++i)
        ASSERT_TRUE(hear(camera(i))) << i;
    pass();
    ASSERT_EQ(list_.size(), EnumSocketDevice::kMaxRecords);
    // CAM0, heard first, is open here; CAM1 is heard again.
    static int standIn = 0;
    DeviceInfo* opened = find("VEXA_P:CAM0");
    opened->pDevice =
        std::shared_ptr<BaseDevice>(std::shared_ptr<void>(), reinterpret_cast<BaseDevice*>(&standIn));
    pass();
    ASSERT_TRUE(hear(camera(1)));

    Announcement real;
    real.ip = "127.2.0.1";
    real.sn = "REAL";
    ASSERT_TRUE(hear(real)) << "a new camera is heard when full";
    EXPECT_EQ(discovery_.RecordCount(), EnumSocketDevice::kMaxRecords);
    pass();
    ASSERT_NE(find("VEXA_P:REAL"), nullptr);
    EXPECT_FALSE(find("VEXA_P:REAL")->cameraGone);
    EXPECT_TRUE(find("VEXA_P:CAM2")->cameraGone) << "the least recently heard camera not open gave way";
    EXPECT_FALSE(find("VEXA_P:CAM1")->cameraGone);
    EXPECT_FALSE(opened->cameraGone);

    // A flood of new cameras from many hosts: the open camera's record stays, and the bound holds.
    for (std::size_t i = 1000; i < 1000 + 4 * EnumSocketDevice::kMaxRecords; ++i)
        ASSERT_TRUE(hear(camera(i))) << i;
    EXPECT_EQ(discovery_.RecordCount(), EnumSocketDevice::kMaxRecords);
    pass();
    EXPECT_FALSE(opened->cameraGone);
    EXPECT_TRUE(find("VEXA_P:REAL")->cameraGone);
    // Each host still announces a few cameras only.
    Announcement more;
    more.ip = "127.3.0.1";
    more.sn = "MORE";
    for (int i = 0; i < 4; ++i, more.sn += "X")
        hear(more);
    EXPECT_FALSE(hear(more));
    opened->pDevice.reset();
}

// A flood from a whole /24, each address announcing its share, fills the records beside a camera
// alone at its address that was heard before all of them: when full, the record that gives way is
// the least recently heard one of an address that announces the most, never one open here, so the
// flood gives way and the camera keeps its place.
TEST_F(Discovery, WhenFullTheAddressThatAnnouncesTheMostGivesWay) {
    Announcement real;
    real.ip = "127.2.0.1";
    real.sn = "REAL";
    ASSERT_TRUE(hear(real));
    auto flood = [](std::size_t address, std::size_t serial) {
        Announcement a;
        a.ip = AnnouncementFlood::addressText(1, int(address));
        a.sn = AnnouncementFlood::serialText("FLOOD", int(address), int(serial));
        return a;
    };
    // Serial after serial, each in turn over the addresses, as a flood comes.
    const std::size_t share = EnumSocketDevice::kMaxRecordsPerAddress;
    const std::size_t addresses = (EnumSocketDevice::kMaxRecords - 1 + share - 1) / share;
    for (std::size_t j = 0; j < share; ++j)
        for (std::size_t i = 0; i < addresses && discovery_.RecordCount() < EnumSocketDevice::kMaxRecords;
             ++i)
            ASSERT_TRUE(hear(flood(i, j))) << i << " " << j;
    ASSERT_EQ(discovery_.RecordCount(), EnumSocketDevice::kMaxRecords);
    pass();
    // The oldest record of the flood is open here.
    static int standIn = 0;
    DeviceInfo* opened = find("VEXA_P:FLOOD-0-0");
    ASSERT_NE(opened, nullptr);
    opened->pDevice =
        std::shared_ptr<BaseDevice>(std::shared_ptr<void>(), reinterpret_cast<BaseDevice*>(&standIn));
    pass();

    Announcement late;
    late.ip = "127.3.0.1";
    late.sn = "LATE";
    ASSERT_TRUE(hear(late)) << "a new camera is heard when full";
    pass();
    ASSERT_NE(find("VEXA_P:LATE"), nullptr);
    EXPECT_FALSE(find("VEXA_P:LATE")->cameraGone);
    EXPECT_FALSE(find("VEXA_P:REAL")->cameraGone) << "the camera alone at its address gave way";
    EXPECT_FALSE(opened->cameraGone) << "the open camera gave way";
    EXPECT_TRUE(find("VEXA_P:FLOOD-1-0")->cameraGone)
        << "the least recently heard record of an address that announces the most gave way";
    EXPECT_FALSE(find("VEXA_P:FLOOD-0-1")->cameraGone);

    // The flood goes on with new serial numbers from the same addresses: its own records give way.
    for (std::size_t j = share; j < 4 * share; ++j)
        for (std::size_t i = 0; i < addresses; ++i)
            hear(flood(i, j));
    EXPECT_EQ(discovery_.RecordCount(), EnumSocketDevice::kMaxRecords);
    pass();
    EXPECT_FALSE(find("VEXA_P:REAL")->cameraGone);
    EXPECT_FALSE(find("VEXA_P:LATE")->cameraGone);
    EXPECT_FALSE(opened->cameraGone);
    opened->pDevice.reset();
}

// Cameras that do not exist, announced from many addresses at 3,000 a second: few addresses
// announcing more serial numbers than each may, and most of a /24 announcing four each.
struct FloodShape {
    const char* name;
    int addresses;
    int serialsPerAddress;
};

void PrintTo(const FloodShape& shape, std::ostream* out) {
    *out << shape.name;
}

class DiscoveryFlood : public ::testing::TestWithParam<FloodShape> {};

// Four real cameras started during the flood, each announcing every 500 ms from its own address,
// are listed within a few update passes; the record of one that is open outlasts a flood wider
// than the bound.
TEST_P(DiscoveryFlood, RealCamerasAreListedAndAnOpenOneKeepsItsRecord) {
    const FloodShape shape = GetParam();
    TempBus bus;
    // A port of its own: other listeners on the discovery port neither take nor hear the flood.
    const uint16_t port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    EnumSocketDevice discovery(port);
    discovery.Start();
    List list;
    auto entryOf = [&](const std::string& uri) -> DeviceInfo* {
        for (auto& e : list)
            if (uri == e->uri && !e->cameraGone) return e.get();
        return nullptr;
    };
    // Update passes every period (the device manager's thread makes one each 500 ms), until pred
    // holds or the time is up.
    auto passUntil = [&](auto pred, milliseconds limit, milliseconds period) {
        for (const auto end = steady_clock::now() + limit; steady_clock::now() < end;) {
            std::this_thread::sleep_for(period);
            discovery.UpdateDeviceListInfo(list);
            if (pred()) return true;
        }
        return false;
    };

    AnnouncementFlood flood(port, "FLOOD", 100, shape.addresses, shape.serialsPerAddress, 3000);
    ASSERT_TRUE(flood.ready());
    const std::size_t held = std::size_t(shape.addresses) * std::min(std::size_t(shape.serialsPerAddress),
                                                                     EnumSocketDevice::kMaxRecordsPerAddress);
    ASSERT_TRUE(eventually(
        [&] { return discovery.RecordCount() >= std::min(held, EnumSocketDevice::kMaxRecords); }, 5000))
        << discovery.RecordCount();

    // The virtual camera on 127.0.0.1 and three more, one announcement per address every 500 ms.
    const auto started = steady_clock::now();
    vcam::NetworkCameraOptions options;
    options.announcePort = port;
    NetCamera camera(VEXA_P, "REAL0001", options);
    ASSERT_EQ(camera.startResult, 0);
    constexpr int kOthers = 3;
    AnnouncementFlood others(port, "REAL", 99, kOthers, 1, 2 * kOthers);
    ASSERT_TRUE(others.ready());
    std::vector<std::string> uris = {"VEXA_P:REAL0001"};
    for (int i = 0; i < kOthers; ++i)
        uris.push_back("VEXA_P:" + AnnouncementFlood::serialText("REAL", i, 0));
    // When each was first listed; the passes go on until all four are listed at once.
    std::vector<double> listedAfter(uris.size(), -1.0);
    const bool together = passUntil(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < uris.size(); ++i) {
                const bool listed = entryOf(uris[i]) != nullptr;
                if (listed && listedAfter[i] < 0)
                    listedAfter[i] = duration<double>(steady_clock::now() - started).count();
                all = all && listed;
            }
            return all;
        },
        seconds(5), milliseconds(500));
    std::printf("%s flood, %zu records held:", shape.name, discovery.RecordCount());
    for (std::size_t i = 0; i < uris.size(); ++i)
        std::printf(
            " %s %s %.2f s;", uris[i].c_str(), listedAfter[i] >= 0 ? "listed after" : "not listed in",
            listedAfter[i] >= 0 ? listedAfter[i] : duration<double>(steady_clock::now() - started).count());
    std::printf("\n");
    for (std::size_t i = 0; i < uris.size(); ++i)
        EXPECT_GE(listedAfter[i], 0.0) << uris[i] << " was not listed during the flood";
    EXPECT_TRUE(together) << "the four cameras were not listed at once";
    EXPECT_EQ(discovery.RecordCount(), held + uris.size());
    DeviceInfo* real = entryOf(uris[0]);
    ASSERT_NE(real, nullptr);

    // Open here (a stand-in: discovery only asks whether there is a device), then a flood from
    // more addresses than there is room for: records give way, but not the open camera's. The
    // passes fall between the camera's announcements (fewer than the five that age a record), so
    // that one would find its record gone.
    static int standIn = 0;
    real->pDevice =
        std::shared_ptr<BaseDevice>(std::shared_ptr<void>(), reinterpret_cast<BaseDevice*>(&standIn));
    discovery.UpdateDeviceListInfo(list);
    {
        AnnouncementFlood wider(
            port, "WIDER", 101,
            int(2 * EnumSocketDevice::kMaxRecords / EnumSocketDevice::kMaxRecordsPerAddress), 8, 3000);
        ASSERT_TRUE(wider.ready());
        EXPECT_FALSE(passUntil([&] { return real->cameraGone; }, seconds(3), milliseconds(200)))
            << "the open camera's record gave way";
        EXPECT_EQ(discovery.RecordCount(), EnumSocketDevice::kMaxRecords);
    }
    real->pDevice.reset();
}

INSTANTIATE_TEST_SUITE_P(Shapes, DiscoveryFlood,
                         ::testing::Values(FloodShape{"64x8", 64, 8}, FloodShape{"200x4", 200, 4}),
                         [](const ::testing::TestParamInfo<FloodShape>& info) { return info.param.name; });
