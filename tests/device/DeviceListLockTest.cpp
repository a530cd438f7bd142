// The device list against cameras that take their time: opens and heartbeats that hang in the
// camera's I/O, removals raised while a camera is being opened or closed, stream links that close,
// losses found by two paths at once. Scripted devices stand in for the cameras; a gate holds one
// of their calls until the test lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "device/BaseDevice.h"
#include "device/DeviceManager.h"

using namespace std::chrono;

namespace {

constexpr auto kPromptly = seconds(2);  // a list call that waits longer is waiting for a camera

// Holds the calls that pass it while it is closed.
class Gate {
public:
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        entered_ = false;
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // True once a call reached the gate since it was closed.
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, seconds(10), [this] { return entered_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = true;
};

// What the scripted cameras do.
struct Cameras {
    Gate openGate;
    Gate heartbeatGate;
    Gate linkGate;
    Gate lostGate;  // telling a device it is lost
    std::atomic<LinkState> link{LinkState::Up};
    std::atomic<int> lostNotices{0};
    std::mutex mutex;
    UsbSource::Handler handler;
    std::vector<std::string> announced;  // serial numbers of network cameras to list
};

class ScriptedUsb : public UsbSource {
public:
    explicit ScriptedUsb(Cameras& cameras) : cameras_(cameras) {}
    std::vector<UsbDeviceRecord> enumerate() override { return {}; }
    bool watch(Handler handler) override {
        std::lock_guard<std::mutex> lock(cameras_.mutex);
        cameras_.handler = std::move(handler);
        return true;
    }
    void unwatch() override {
        std::lock_guard<std::mutex> lock(cameras_.mutex);
        cameras_.handler = nullptr;
    }

private:
    Cameras& cameras_;
};

class ScriptedDiscovery : public NetworkDiscovery {
public:
    explicit ScriptedDiscovery(Cameras& cameras) : cameras_(cameras) {}
    void Start() override {}
    void Stop() override {}
    void UpdateDeviceListInfo(std::vector<std::unique_ptr<DeviceInfo>>& list) override {
        std::lock_guard<std::mutex> lock(cameras_.mutex);
        for (const auto& sn : cameras_.announced) {
            const std::string uri = "VEXA_P:" + sn;
            bool listed = false;
            for (const auto& entry : list) listed = listed || uri == entry->uri;
            if (listed) continue;
            auto info = std::make_unique<DeviceInfo>(VEXA_P);
            info->setUri(uri);
            list.push_back(std::move(info));
        }
    }

private:
    Cameras& cameras_;
};

// A device without sessions: its open and heartbeat pass their gates, its link is scripted.
class ScriptedDevice : public BaseDevice {
public:
    ScriptedDevice(const DeviceInfo& info, Cameras& cameras) : BaseDevice(withoutSessions(info)), cameras_(cameras) {}
    int OpenSessions() override {
        cameras_.openGate.pass();
        return 0;
    }
    int GetSN(char*, int) override {
        cameras_.heartbeatGate.pass();
        return 0;
    }
    LinkState StreamLink() const override {
        cameras_.linkGate.pass();
        return cameras_.link.load();
    }
    int NotifyConnectStatus(int status) override {
        if (status == 1) ++cameras_.lostNotices;
        cameras_.lostGate.pass();
        return 0;
    }

private:
    static DeviceInfo withoutSessions(DeviceInfo info) {
        info.sessions.clear();
        return info;
    }
    Cameras& cameras_;
};

const std::string kPath = "usb#vid_3a9c&pid_0101#SN-LOCK-1";
const std::string kOtherPath = "usb#vid_3a9c&pid_0101#SN-LOCK-2";

class DeviceListLock : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceSources sources;
        sources.usb = std::make_unique<ScriptedUsb>(cameras_);
        sources.network = std::make_unique<ScriptedDiscovery>(cameras_);
        sources.makeDevice = [this](const DeviceInfo& info) {
            return std::make_shared<ScriptedDevice>(info, cameras_);
        };
        manager_ = std::make_unique<DeviceManager>(std::move(sources));
    }
    void TearDown() override {
        for (Gate* gate :
             {&cameras_.openGate, &cameras_.heartbeatGate, &cameras_.linkGate, &cameras_.lostGate})
            gate->open();
        manager_.reset();
    }

    void plug(const std::string& path, bool removed) {
        DeviceChangeEvent e;
        e.removed = removed ? 1 : 0;
        e.kind = kChangeVideo;
        e.vid = kMakerVendorId;
        e.pid = 0x0101;
        e.devicePath = path;
        UsbSource::Handler handler;
        {
            std::lock_guard<std::mutex> lock(cameras_.mutex);
            handler = cameras_.handler;
        }
        ASSERT_TRUE(handler);
        handler(e);
    }
    int stateOf(const std::string& uri) {
        const auto states = statesOf(uri);
        return states.empty() ? 0 : states.front();
    }
    // The states of the entries of uri, in list order (counted ones first).
    std::vector<int> statesOf(const std::string& uri) {
        std::vector<int> states;
        MxDeviceInfo info{};
        for (uint32_t i = 0; manager_->GetDeviceInfo(&info, i) == 0; ++i) {
            if (uri == info.uri) states.push_back(int{info.state});
        }
        return states;
    }
    std::shared_ptr<BaseDevice> plugAndOpen() {
        plug(kPath, false);
        cameras_.link = LinkState::Up;
        cameras_.lostNotices = 0;
        return manager_->OpenDevice(kPath.c_str());
    }
    // Runs call on its own thread: true when it ended within kPromptly.
    static bool endsPromptly(std::future<void>& call) {
        return call.wait_for(kPromptly) == std::future_status::ready;
    }

    Cameras cameras_;
    std::unique_ptr<DeviceManager> manager_;
};

}  // namespace

TEST_F(DeviceListLock, ListCallsDoNotWaitForAnOpeningCamera) {
    plug(kPath, false);
    cameras_.openGate.close();
    auto opening = std::async(std::launch::async, [this] { return manager_->OpenDevice(kPath.c_str()); });
    ASSERT_TRUE(cameras_.openGate.waitEntered());

    const struct {
        const char* name;
        std::function<void(DeviceManager&)> call;
    } calls[] = {
        {"GetDeviceCount", [](DeviceManager& m) { EXPECT_EQ(m.GetDeviceCount(), 1u); }},
        {"GetDeviceInfo",
         [](DeviceManager& m) {
             MxDeviceInfo info{};
             EXPECT_EQ(m.GetDeviceInfo(&info, 0), 0);
             EXPECT_EQ(int{info.state}, MX_DEVICE_STATE_PRESENT);
         }},
        {"GetDeviceInfoList",
         [](DeviceManager& m) {
             MxDeviceInfo list[2]{};
             EXPECT_EQ(m.GetDeviceInfoList(list, 2), 0);
         }},
        {"arrival of another camera", [this](DeviceManager&) { plug(kOtherPath, false); }},
        {"CheckOpenDevices", [](DeviceManager& m) { m.CheckOpenDevices(); }},
    };
    for (const auto& c : calls) {
        auto call = std::async(std::launch::async, [&] { c.call(*manager_); });
        if (!endsPromptly(call)) {
            ADD_FAILURE() << c.name << " waited for the open";
            cameras_.openGate.open();  // a call that waits ends once the open does
            call.wait();
            break;
        }
    }
    cameras_.openGate.open();
    EXPECT_NE(opening.get(), nullptr);
    EXPECT_EQ(stateOf(kPath), MX_DEVICE_STATE_OPENED);
    EXPECT_EQ(manager_->GetDeviceCount(), 2u);
}

TEST_F(DeviceListLock, ListCallsDoNotWaitForAHeartbeat) {
    {
        std::lock_guard<std::mutex> lock(cameras_.mutex);
        cameras_.announced.push_back("LOCK0001");
    }
    manager_->Start();
    const std::string uri = "VEXA_P:LOCK0001";
    for (int i = 0; i < 100 && stateOf(uri) == 0; ++i)
        std::this_thread::sleep_for(milliseconds(50));
    auto device = manager_->OpenDevice(uri.c_str());
    ASSERT_NE(device, nullptr);

    cameras_.heartbeatGate.close();
    ASSERT_TRUE(cameras_.heartbeatGate.waitEntered());  // the manager's thread is in a heartbeat
    auto count = std::async(std::launch::async, [this] { EXPECT_EQ(manager_->GetDeviceCount(), 1u); });
    EXPECT_TRUE(endsPromptly(count)) << "GetDeviceCount waited for the heartbeat";
    auto open = std::async(std::launch::async, [&] { EXPECT_EQ(manager_->OpenDevice(uri.c_str()), device); });
    EXPECT_TRUE(endsPromptly(open)) << "opening an open camera waited for the heartbeat";
    cameras_.heartbeatGate.open();
    count.wait();
    open.wait();
    EXPECT_EQ(stateOf(uri), MX_DEVICE_STATE_OPENED);
}

// A removal raised while the camera was being opened (the camera was started again at once on the
// same path): the device the open reached is spared while its link is up.
TEST_F(DeviceListLock, RemovalRaisedDuringAnOpenAppliesOnlyToTheDeviceItWasRaisedFor) {
    const struct {
        LinkState linkAfterOpen;
        bool opened;
        int stateAfter;  // 0: not listed
    } cases[] = {
        {LinkState::Up, true, MX_DEVICE_STATE_OPENED},  // the open reached the camera started again
        {LinkState::Down, false, 0},                    // the open reached the camera that left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.linkAfterOpen));
        plug(kPath, false);
        cameras_.link = c.linkAfterOpen;
        cameras_.lostNotices = 0;
        cameras_.openGate.close();
        auto opening = std::async(std::launch::async, [this] { return manager_->OpenDevice(kPath.c_str()); });
        ASSERT_TRUE(cameras_.openGate.waitEntered());
        auto removal = std::async(std::launch::async, [this] { plug(kPath, true); });
        EXPECT_TRUE(endsPromptly(removal)) << "the removal waited for the open";
        cameras_.openGate.open();
        removal.wait();
        const auto device = opening.get();
        EXPECT_EQ(device != nullptr, c.opened);
        EXPECT_EQ(stateOf(kPath), c.stateAfter);
        EXPECT_EQ(cameras_.lostNotices.load(), 0);
        if (device) manager_->CloseDevice(device);
        plug(kPath, true);
        EXPECT_EQ(stateOf(kPath), 0);
    }
}

TEST_F(DeviceListLock, RemovalOfAnOpenDeviceWhoseLinkIsUpIsNotItsOwn) {
    plug(kPath, false);
    auto device = manager_->OpenDevice(kPath.c_str());
    ASSERT_NE(device, nullptr);
    plug(kPath, true);
    EXPECT_EQ(stateOf(kPath), MX_DEVICE_STATE_OPENED);
    EXPECT_EQ(cameras_.lostNotices.load(), 0);
    EXPECT_EQ(manager_->FindOpenDevice(device.get()), device);
    // The link of the camera that left closes: the device is lost then.
    cameras_.link = LinkState::Down;
    manager_->CheckOpenDevices();
    EXPECT_EQ(stateOf(kPath), MX_DEVICE_STATE_UNCONNECTED);
    EXPECT_EQ(cameras_.lostNotices.load(), 1);
}

TEST_F(DeviceListLock, AClosedStreamLinkIsTheLossOfThatDevice) {
    // Each case: the state of the device's stream link, whether the device is lost by it.
    const struct {
        LinkState link;
        bool lost;
    } cases[] = {{LinkState::Up, false}, {LinkState::Unknown, false}, {LinkState::Down, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.link));
        plug(kPath, false);
        plug(kOtherPath, false);
        cameras_.link = LinkState::Up;
        cameras_.lostNotices = 0;
        auto device = manager_->OpenDevice(kPath.c_str());
        ASSERT_NE(device, nullptr);
        cameras_.link = c.link;
        manager_->CheckOpenDevices();
        manager_->CheckOpenDevices();
        EXPECT_EQ(stateOf(kPath), c.lost ? MX_DEVICE_STATE_UNCONNECTED : MX_DEVICE_STATE_OPENED);
        EXPECT_EQ(cameras_.lostNotices.load(), c.lost ? 1 : 0) << "told once";
        EXPECT_EQ(manager_->GetDeviceCount(), c.lost ? 1u : 2u);
        // Index 0 is a counted camera: the lost one comes after the counted ones.
        MxDeviceInfo first{};
        ASSERT_EQ(manager_->GetDeviceInfo(&first, 0), 0);
        EXPECT_EQ(std::string(first.uri), c.lost ? kOtherPath : kPath);
        MxDeviceInfo list[2]{};
        ASSERT_EQ(manager_->GetDeviceInfoList(list, 2), 0);
        EXPECT_GT(int{list[0].state}, MX_DEVICE_STATE_UNCONNECTED);
        manager_->CloseDevice(device);
        plug(kPath, true);
        plug(kOtherPath, true);
        EXPECT_EQ(manager_->GetDeviceCount(), 0u);
    }
}

// The camera leaves the bus before it closes its links: its removal comes while the open device's
// link still reads up. That device is not lost by it, but the removal is kept: what follows
// decides.
TEST_F(DeviceListLock, ARemovalWhileTheLinkReadsUpIsKeptUntilTheEntryIsSettled) {
    const std::vector<int> kNone;
    const struct {
        const char* name;
        bool arrivesAgain;             // the camera arrives on the path again
        bool linkCloses;               // the device's link then closes and the link check runs
        std::vector<int> beforeClose;  // states listed under the path
        int lostNotices;
        std::vector<int> afterClose;
    } cases[] = {
        {"closed", false, false, {MX_DEVICE_STATE_OPENED}, 0, kNone},
        {"lost, closed", false, true, {MX_DEVICE_STATE_UNCONNECTED}, 1, kNone},
        {"back, closed", true, false, {MX_DEVICE_STATE_OPENED}, 0, {MX_DEVICE_STATE_PRESENT}},
        {"back, lost, closed",
         true,
         true,
         {MX_DEVICE_STATE_PRESENT, MX_DEVICE_STATE_UNCONNECTED},
         1,
         {MX_DEVICE_STATE_PRESENT}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = plugAndOpen();
        ASSERT_NE(device, nullptr);
        plug(kPath, true);
        EXPECT_EQ(statesOf(kPath), std::vector<int>{MX_DEVICE_STATE_OPENED}) << "the removal is not its own";
        if (c.arrivesAgain) plug(kPath, false);
        if (c.linkCloses) {
            cameras_.link = LinkState::Down;
            manager_->CheckOpenDevices();
        }
        EXPECT_EQ(statesOf(kPath), c.beforeClose);
        EXPECT_EQ(cameras_.lostNotices.load(), c.lostNotices);
        manager_->CloseDevice(device);
        EXPECT_EQ(statesOf(kPath), c.afterClose);
        EXPECT_EQ(manager_->GetDeviceCount(), c.afterClose.size());
        if (c.afterClose.empty()) {
            EXPECT_EQ(manager_->OpenDevice(kPath.c_str()), nullptr) << "a camera that left cannot be opened";
        }
        plug(kPath, true);
        EXPECT_EQ(statesOf(kPath), kNone);
    }
}

// The removal looked the open device up, and the device is closed while the removal asks its
// link: whatever the link says then, the entry of the camera that left does not stay.
TEST_F(DeviceListLock, ARemovalDuringACloseRemovesTheEntry) {
    for (const LinkState link : {LinkState::Up, LinkState::Down}) {
        SCOPED_TRACE(static_cast<int>(link));
        auto device = plugAndOpen();
        ASSERT_NE(device, nullptr);
        cameras_.linkGate.close();
        auto removal = std::async(std::launch::async, [this] { plug(kPath, true); });
        ASSERT_TRUE(cameras_.linkGate.waitEntered());
        auto close = std::async(std::launch::async, [&] { manager_->CloseDevice(device); });
        EXPECT_TRUE(endsPromptly(close)) << "the close waited for the removal";
        cameras_.link = link;
        cameras_.linkGate.open();
        removal.wait();
        close.wait();
        EXPECT_EQ(stateOf(kPath), 0);
        EXPECT_EQ(manager_->GetDeviceCount(), 0u);
        EXPECT_EQ(cameras_.lostNotices.load(), 0) << "a closed device is not told it is lost";
    }
}

// The link check and the removal both find the device lost while it is being told (a device
// that takes its time to stop): it is told once, and the list shows it lost only after.
TEST_F(DeviceListLock, ALossFoundByBothPathsAtOnceIsToldOnceBeforeTheListShowsIt) {
    const auto linkCheck = [this] { manager_->CheckOpenDevices(); };
    const auto removal = [this] { plug(kPath, true); };
    const struct {
        const char* first;
        std::function<void()> findLoss;
        std::function<void()> findAgain;
    } cases[] = {
        {"link check first", linkCheck, removal},
        {"removal first", removal, linkCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto device = plugAndOpen();
        ASSERT_NE(device, nullptr);
        cameras_.link = LinkState::Down;
        cameras_.lostGate.close();
        auto first = std::async(std::launch::async, c.findLoss);
        ASSERT_TRUE(cameras_.lostGate.waitEntered());
        EXPECT_EQ(stateOf(kPath), MX_DEVICE_STATE_OPENED) << "shown lost before it was told";
        auto second = std::async(std::launch::async, c.findAgain);
        EXPECT_TRUE(endsPromptly(second)) << "the second path waited for the device being told";
        EXPECT_EQ(cameras_.lostNotices.load(), 1);
        cameras_.lostGate.open();
        first.wait();
        second.wait();
        EXPECT_EQ(cameras_.lostNotices.load(), 1) << "told once";
        EXPECT_EQ(stateOf(kPath), MX_DEVICE_STATE_UNCONNECTED);
        EXPECT_EQ(manager_->GetDeviceCount(), 0u);
        manager_->CloseDevice(device);
        EXPECT_EQ(stateOf(kPath), 0);
    }
}
