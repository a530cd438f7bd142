// The firmware-upgrade object against a scripted camera: the copy onto the camera's drive, the
// callbacks each sequence of camera states gives, time-outs, and stopping while it waits.
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "device/LogCustom.h"
#include "protocol/UvcProtocol.h"
#include "session/Upgrade.h"
#include "support/TempDir.h"
#include "support/TextFile.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

using Pair = std::pair<int32_t, int32_t>;

// The status callback is a plain function: what it hears goes here.
struct Heard {
    std::mutex mutex;
    std::vector<Pair> calls;
} heard;

void onStatus(int32_t code, int32_t value) {
    std::lock_guard<std::mutex> lock(heard.mutex);
    heard.calls.emplace_back(code, value);
}

std::vector<Pair> takeHeard() {
    std::lock_guard<std::mutex> lock(heard.mutex);
    std::vector<Pair> out;
    out.swap(heard.calls);
    return out;
}

// The camera's side of the control interface: answers from a script, records what it was told.
struct CameraScript {
    std::mutex mutex;
    std::deque<Pair> states;  // answers of GetUpgradeState; the last one repeats
    bool stateReadFails = false;
    bool openFails = false;
    std::vector<int32_t> failSetState;  // SetUpgradeState of these states fails
    std::vector<std::string> told;      // "open", "set 2 <checksum> <size>", "reboot", "close"
    int opens = 0;

    void tell(std::string what) {
        std::lock_guard<std::mutex> lock(mutex);
        told.push_back(std::move(what));
    }
    std::vector<std::string> toldSoFar() {
        std::lock_guard<std::mutex> lock(mutex);
        return told;
    }
};

class ScriptedProtocol : public UvcProtocol {
public:
    explicit ScriptedProtocol(std::shared_ptr<CameraScript> script)
        : UvcProtocol(&info_, nullptr), script_(std::move(script)) {}
    int OpenDevice() override {
        std::lock_guard<std::mutex> lock(script_->mutex);
        ++script_->opens;
        if (script_->openFails) return -1;
        script_->told.push_back("open");
        return 0;
    }
    int CloseDevice() override {
        script_->tell("close");
        return 0;
    }
    int SetUpgradeState(UpgradeStateRecord r) override {
        script_->tell("set " + std::to_string(r.state) + " " + std::to_string(r.value1) + " " +
                      std::to_string(r.value2));
        std::lock_guard<std::mutex> lock(script_->mutex);
        const auto& f = script_->failSetState;
        return std::find(f.begin(), f.end(), r.state) != f.end() ? -1 : 0;
    }
    int GetUpgradeState(UpgradeStateRecord* r) override {
        std::lock_guard<std::mutex> lock(script_->mutex);
        if (script_->stateReadFails || script_->states.empty()) return -1;
        r->state = script_->states.front().first;
        r->value1 = script_->states.front().second;
        r->value2 = 0;
        if (script_->states.size() > 1) script_->states.pop_front();
        return 0;
    }
    int RebootCamera() override {
        script_->tell("reboot");
        return 0;
    }

private:
    SessionInfo info_;
    std::shared_ptr<CameraScript> script_;
};

// A firmware image: a 512-byte head and a body.
struct Image {
    std::vector<uint8_t> body = std::vector<uint8_t>(3000);
    int32_t sizeDelta = 0;      // added to the size the head states
    int32_t checksumDelta = 0;  // added to the checksum the head states

    std::vector<uint8_t> bytes(FirmwareImage* head = nullptr) const {
        std::vector<uint8_t> b(512 + body.size(), 0);
        b[4] = 0xE8;  // 2024
        b[5] = 0x07;
        b[6] = 4;
        b[7] = 1;
        b[50] = 2;
        std::copy(body.begin(), body.end(), b.begin() + 512);
        const uint32_t size = uint32_t(b.size()) + uint32_t(sizeDelta);
        uint32_t sum = 0;
        for (uint8_t v : body)
            sum += uint32_t(int32_t(int8_t(v)));
        sum += uint32_t(checksumDelta);
        std::memcpy(&b[51], &size, 4);
        std::memcpy(&b[55], &sum, 4);
        if (head != nullptr) {
            head->size = int32_t(size);
            head->checksum = int32_t(sum);
        }
        return b;
    }
};

Image patterned() {
    Image image;
    for (std::size_t i = 0; i < image.body.size(); ++i)
        image.body[i] = uint8_t(i * 37 + 11);
    return image;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Points the SDK log at a temporary folder.
class LogFile {
public:
    LogFile() {
        ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        LogCustom::instance().Init();
        path_ = LogCustom::instance().logFilePath();
    }
    ~LogFile() { LogCustom::instance().close(); }
    bool contains(const std::string& text) const { return readAll(path_).find(text) != std::string::npos; }

private:
    TempDir dir_;
    std::string path_;
};

// Two removable drives before the upgrade, the camera's one after it shows it; the image file.
class UpgradeRig : public ::testing::Test {
protected:
    UpgradeRig() {
        for (const char* d : {"usbA", "usbB", "camera", "second"})
            fs::create_directories(root_.path() + "/" + d);
        imagePath_ = root_.path() + "/update.img";
        setImage(patterned());
        takeHeard();
    }

    void setImage(const Image& image) { writeFile(imagePath_, image.bytes(&head_)); }

    Upgrade::Environment environment(milliseconds poll = milliseconds(1), int idleSteps = 200) {
        Upgrade::Environment env;
        auto script = script_;
        env.makeProtocol = [script](SessionInfo* session,
                                    const UpgradeDeviceRecord&) -> std::unique_ptr<BaseProtocol> {
            EXPECT_EQ(session->usb.pid, 0x0104);
            return std::make_unique<ScriptedProtocol>(script);
        };
        env.listDrives = [this] {
            std::vector<std::string> drives{drive("usbA"), drive("usbB")};
            if (cameraDrive_.load()) drives.push_back(drive("camera"));
            if (secondDrive_.load()) drives.push_back(drive("second"));
            return drives;
        };
        env.pollPeriod = poll;
        env.maxIdleSteps = idleSteps;
        return env;
    }

    std::string drive(const char* name) const { return root_.path() + "/" + name; }
    std::string copyOn(const char* name) const { return drive(name) + "/Android/data/Firmware.img"; }

    static DeviceChangeEvent controlInterface() {
        DeviceChangeEvent e;
        e.kind = 1;
        e.vid = 0x3A9C;
        e.pid = 0x0104;
        e.devicePath = "usb#vid_3a9c&pid_0104&mi_02#UPG1#hid";
        return e;
    }

    // Runs one upgrade: the camera comes back as its control interface and shows its drive.
    void run(Upgrade& upgrade, bool interfaceComes = true) {
        upgrade.SetStatusCallback(onStatus);
        upgrade.Begin(imagePath_, head_);
        if (interfaceComes) upgrade.SetDeviceRecord(controlInterface());
        cameraDrive_.store(true);
        const auto deadline = steady_clock::now() + seconds(20);
        while (upgrade.status() != Upgrade::kIdle && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        upgrade.StopAndJoin();
    }

    TempDir root_;
    std::string imagePath_;
    FirmwareImage head_;
    std::shared_ptr<CameraScript> script_ = std::make_shared<CameraScript>();
    std::atomic<bool> cameraDrive_{false};
    std::atomic<bool> secondDrive_{false};
};

}  // namespace

// Each sequence of camera states gives the callbacks of the upgrade's table.
TEST_F(UpgradeRig, CameraStatesGiveTheirCallbacks) {
    struct Case {
        const char* what;
        std::vector<Pair> states;
        std::vector<int32_t> failSetState;
        std::vector<Pair> expected;
    };
    const Case cases[] = {
        {"a whole upgrade",
         {{1, 0}, {2, 1}, {3, 10}, {3, 60}, {4, 1}, {5, 1}, {6, 1}},
         {},
         {{4, 1}, {5, 10}, {5, 60}, {5, 100}, {6, 1}, {7, 1}, {8, 1}}},
        {"progress that reaches 100 itself",
         {{2, 1}, {3, 100}, {4, 1}, {5, 1}, {6, 1}},
         {},
         {{4, 1}, {5, 100}, {6, 1}, {7, 1}, {8, 1}}},
        {"the camera refuses the image", {{1, 0}, {2, 0}}, {}, {{4, -1}}},
        {"the camera refuses with a code", {{2, 7}}, {}, {{4, 7}}},
        {"writing fails", {{2, 1}, {3, 40}, {4, 0}}, {}, {{4, 1}, {5, 40}, {6, -1}}},
        {"the check after writing fails",
         {{2, 1}, {3, 50}, {4, 1}, {5, 3}},
         {},
         {{4, 1}, {5, 50}, {5, 100}, {6, 1}, {7, 3}}},
        {"the camera ends badly", {{2, 1}, {4, 1}, {5, 1}, {6, 0}}, {}, {{4, 1}, {6, 1}, {7, 1}, {8, -1}}},
        {"a camera state no table knows", {{1, 0}, {7, 1}}, {}, {{9, -1}}},
        {"the go-ahead is not heard", {{2, 1}, {3, 10}}, {3}, {{4, -1}}},
        {"the checksum is not taken", {{1, 0}}, {2}, {{4, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script_ = std::make_shared<CameraScript>();
        script_->states.assign(c.states.begin(), c.states.end());
        script_->failSetState = c.failSetState;
        cameraDrive_.store(false);
        fs::remove_all(drive("camera") + "/Android");
        Upgrade upgrade(environment());
        run(upgrade);
        EXPECT_EQ(takeHeard(), c.expected);
        EXPECT_EQ(upgrade.status(), Upgrade::kIdle);
        const auto told = script_->toldSoFar();
        ASSERT_GE(told.size(), 3u);
        EXPECT_EQ(told[0], "open");
        EXPECT_EQ(told[1], "set 2 " + std::to_string(head_.checksum) + " " + std::to_string(head_.size));
        // Every end tells the camera to reboot and closes its interface, once.
        EXPECT_EQ(told[told.size() - 2], "reboot");
        EXPECT_EQ(told.back(), "close");
        EXPECT_EQ(std::count(told.begin(), told.end(), "reboot"), 1);
        EXPECT_EQ(readFile(copyOn("camera")), readFile(imagePath_));
    }
}

// Steps that never come: each ends after the idle polls with the last camera state + 2.
TEST_F(UpgradeRig, TimeOutsWithoutANewState) {
    struct Case {
        const char* what;
        std::vector<Pair> states;
        bool stateReadFails;
        bool interfaceComes;
        bool driveComes;
        Pair expected;
        const char* line;
        bool rebooted;
    };
    const Case cases[] = {
        {"no new state after the first", {{1, 0}}, false, true, true, {3, -1}, "timeout on status:4", true},
        {"no new state after progress",
         {{2, 1}, {3, 20}},
         false,
         true,
         true,
         {5, -1},
         "timeout on status:6",
         true},
        {"no state can be read", {}, true, true, true, {2, -1}, "timeout on status:4", true},
        {"the control interface never comes", {}, false, false, true, {2, -1}, "timeout on status:1", false},
        {"the drive never comes", {}, false, true, false, {2, -1}, "timeout on status:2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogFile log;
        script_ = std::make_shared<CameraScript>();
        script_->states.assign(c.states.begin(), c.states.end());
        script_->stateReadFails = c.stateReadFails;
        cameraDrive_.store(false);
        Upgrade upgrade(environment(milliseconds(1), 50));
        upgrade.SetStatusCallback(onStatus);
        upgrade.Begin(imagePath_, head_);
        if (c.interfaceComes) upgrade.SetDeviceRecord(controlInterface());
        if (c.driveComes) cameraDrive_.store(true);
        const auto deadline = steady_clock::now() + seconds(10);
        while (upgrade.status() != Upgrade::kIdle && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        upgrade.StopAndJoin();
        const auto calls = takeHeard();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.expected);
        EXPECT_TRUE(log.contains(c.line));
        const auto told = script_->toldSoFar();
        EXPECT_EQ(std::count(told.begin(), told.end(), "reboot"), c.rebooted ? 1 : 0);
    }
}

// A control interface that cannot be opened is tried three times, then given up.
TEST_F(UpgradeRig, InterfaceThatCannotBeOpened) {
    script_->openFails = true;
    Upgrade upgrade(environment());
    run(upgrade);
    EXPECT_EQ(takeHeard(), (std::vector<Pair>{{2, -1}}));
    EXPECT_EQ(script_->opens, 3);
    EXPECT_TRUE(script_->toldSoFar().empty());
}

// The copy: only drives that came after the start, each with the whole image, verified on the
// drive; a bad image writes nothing that stays.
TEST_F(UpgradeRig, CopyOntoTheNewDrivesOnly) {
    secondDrive_.store(false);
    {
        Upgrade upgrade(environment());
        script_->states = {{2, 1}, {3, 50}, {4, 1}, {5, 1}, {6, 1}};
        upgrade.SetStatusCallback(onStatus);
        upgrade.Begin(imagePath_, head_);
        secondDrive_.store(true);
        cameraDrive_.store(true);
        upgrade.SetDeviceRecord(controlInterface());
        const auto deadline = steady_clock::now() + seconds(10);
        while (upgrade.status() != Upgrade::kIdle && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_FALSE(fs::exists(drive("usbA") + "/Android"));
    EXPECT_FALSE(fs::exists(drive("usbB") + "/Android"));
    // Two new drives: both get the whole image, the second as well as the first.
    EXPECT_EQ(readFile(copyOn("camera")), readFile(imagePath_));
    EXPECT_EQ(readFile(copyOn("second")), readFile(imagePath_));
}

TEST_F(UpgradeRig, ImageHeadAndChecksumTable) {
    struct Case {
        const char* what;
        Image image;
        int cutTo;  // bytes of the file kept (-1: all; -2: no file)
        int expected;
        bool copyKept;
        const char* line;
    };
    Image big;  // a body of signed bytes whose sum passes 2^31
    big.body.assign(17u << 20, 0x7F);
    Image negative;  // bytes above 0x7F count negative
    negative.body = {0x01, 0xFF, 0x02};
    Image corrupted = patterned();
    corrupted.checksumDelta = 1;
    Image longer = patterned();
    longer.sizeDelta = 1;
    const Case cases[] = {
        {"a sound image", patterned(), -1, 0, true, "copy end"},
        {"a body sum past 2^31", big, -1, 0, true, "copy end"},
        {"signed bytes: 1 - 1 + 2", negative, -1, 0, true, "copy end"},
        {"a body that does not match its checksum", corrupted, -1, -1, false, "pUpgradeParams("},
        {"a head that states another size", longer, -1, -1, false, "size is notmatch"},
        {"no image", patterned(), -2, -1, false, "update.img failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogFile log;
        fs::remove_all(drive("camera") + "/Android");
        FirmwareImage head;
        auto bytes = c.image.bytes(&head);
        if (c.cutTo >= 0) bytes.resize(std::size_t(c.cutTo));
        fs::remove(imagePath_);
        if (c.cutTo != -2) writeFile(imagePath_, bytes);
        Upgrade upgrade(environment());
        upgrade.Begin(imagePath_, head);  // waits for the interface: the copy is called directly
        EXPECT_EQ(upgrade.Copy2U({drive("camera")}), c.expected);
        EXPECT_EQ(fs::exists(copyOn("camera")), c.copyKept);
        if (c.copyKept) {
            EXPECT_EQ(fs::file_size(copyOn("camera")), bytes.size());
        }
        EXPECT_TRUE(log.contains(c.line));
        upgrade.StopAndJoin();
    }
    FirmwareImage three;
    negative.bytes(&three);
    EXPECT_EQ(three.checksum, 2);
}

// A short image that still matches its head's size gives up at the head, nothing written.
TEST_F(UpgradeRig, ShortImageGivesUpAtTheHead) {
    LogFile log;
    writeFile(imagePath_, std::vector<uint8_t>(100, 0));
    FirmwareImage head;
    head.size = 100;
    Upgrade upgrade(environment());
    upgrade.Begin(imagePath_, head);
    EXPECT_EQ(upgrade.Copy2U({drive("camera")}), -1);
    EXPECT_FALSE(fs::exists(copyOn("camera")));
    EXPECT_TRUE(log.contains("read IMG_HEAD failed:100"));
    upgrade.StopAndJoin();
}

// Stopping while the thread waits (here with the production poll of 100 ms and 200 idle steps)
// returns at once; a camera whose interface is open is told to reboot on the way out.
TEST_F(UpgradeRig, StopDuringTheWaitIsPrompt) {
    for (bool interfaceOpen : {false, true}) {
        SCOPED_TRACE(interfaceOpen ? "waiting for the drive" : "waiting for the interface");
        script_ = std::make_shared<CameraScript>();
        cameraDrive_.store(false);
        Upgrade upgrade(environment(milliseconds(100), 200));
        upgrade.SetStatusCallback(onStatus);
        upgrade.Begin(imagePath_, head_);
        if (interfaceOpen) {
            upgrade.SetDeviceRecord(controlInterface());
            const auto deadline = steady_clock::now() + seconds(5);
            while (upgrade.status() != Upgrade::kWaitDrive && steady_clock::now() < deadline)
                std::this_thread::sleep_for(milliseconds(1));
            ASSERT_EQ(upgrade.status(), Upgrade::kWaitDrive);
        }
        std::this_thread::sleep_for(milliseconds(30));
        const auto start = steady_clock::now();
        upgrade.StopAndJoin();
        EXPECT_LT(steady_clock::now() - start, milliseconds(300));
        EXPECT_EQ(upgrade.status(), Upgrade::kIdle);
        const auto told = script_->toldSoFar();
        EXPECT_EQ(std::count(told.begin(), told.end(), "reboot"), interfaceOpen ? 1 : 0);
        EXPECT_EQ(std::count(told.begin(), told.end(), "close"), interfaceOpen ? 1 : 0);
    }
    EXPECT_TRUE(takeHeard().empty());
}

// A stop while the camera follows its states: a camera writing its flash (camera states 3-5) is
// left to finish, never rebooted; before that it is rebooted. Either way the application hears
// of the stop as a failure of the status it came in.
TEST_F(UpgradeRig, StopWhileFollowingTheCamera) {
    struct Case {
        const char* what;
        std::vector<Pair> states;
        int32_t status;
        bool rebooted;
    };
    const Case cases[] = {
        {"waiting for the camera's check", {{1, 0}}, 4, true},
        {"the go-ahead given", {{2, 1}}, 5, true},
        {"writing", {{2, 1}, {3, 30}}, 6, false},
        {"written", {{2, 1}, {3, 90}, {4, 1}}, 7, false},
        {"verified", {{2, 1}, {3, 90}, {4, 1}, {5, 1}}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script_ = std::make_shared<CameraScript>();
        script_->states.assign(c.states.begin(), c.states.end());
        cameraDrive_.store(false);
        fs::remove_all(drive("camera") + "/Android");
        Upgrade upgrade(environment(milliseconds(5), 100000));
        upgrade.SetStatusCallback(onStatus);
        upgrade.Begin(imagePath_, head_);
        upgrade.SetDeviceRecord(controlInterface());
        cameraDrive_.store(true);
        const auto deadline = steady_clock::now() + seconds(10);
        while (upgrade.status() != c.status && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_EQ(upgrade.status(), c.status);
        upgrade.StopAndJoin();
        const auto calls = takeHeard();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (Pair{c.status - 1, -1}));
        EXPECT_EQ(upgrade.status(), Upgrade::kIdle);
        const auto told = script_->toldSoFar();
        EXPECT_EQ(std::count(told.begin(), told.end(), "reboot"), c.rebooted ? 1 : 0);
        EXPECT_EQ(std::count(told.begin(), told.end(), "close"), 1);
        EXPECT_EQ(told.back(), "close");
    }
}

// The copy reaches the drive before the camera hears the checksum: the file is synced whole
// first, and in pieces on the way.
TEST_F(UpgradeRig, CopyIsOnTheDriveBeforeTheChecksumIsSent) {
    Image image = patterned();
    image.body.resize(3u << 20, 0x5A);
    setImage(image);
    script_->states = {{2, 1}, {3, 100}, {4, 1}, {5, 1}, {6, 1}};
    auto env = environment();
    auto script = script_;
    env.syncFile = [script](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        script->tell("sync " + std::to_string(st.st_size));
        return ::fsync(fd);
    };
    Upgrade upgrade(std::move(env));
    run(upgrade);
    EXPECT_EQ(takeHeard().back(), (Pair{8, 1}));
    const auto told = script_->toldSoFar();
    const auto checksum = std::find_if(told.begin(), told.end(),
                                       [](const std::string& t) { return t.rfind("set 2 ", 0) == 0; });
    ASSERT_NE(checksum, told.end());
    const auto syncs = std::count_if(told.begin(), checksum,
                                     [](const std::string& t) { return t.rfind("sync ", 0) == 0; });
    EXPECT_GE(syncs, 3);  // every MiB and at the end
    EXPECT_EQ(*(checksum - 1), "sync " + std::to_string(head_.size));
}

// A stop during the copy ends it within a piece and leaves no partial image on the drive.
TEST_F(UpgradeRig, StopDuringTheCopyRemovesThePartialImage) {
    LogFile log;
    Image image = patterned();
    image.body.resize(4u << 20, 0x11);
    setImage(image);
    auto env = environment();
    Upgrade* running = nullptr;
    std::atomic<int> syncs{0};
    env.syncFile = [&running, &syncs](int fd) {
        if (++syncs == 1) running->Stop();  // the first MiB is on the drive when the stop comes
        return ::fsync(fd);
    };
    Upgrade upgrade(std::move(env));
    running = &upgrade;
    upgrade.Begin(imagePath_, head_);  // waits for the interface: the copy is called directly
    EXPECT_EQ(upgrade.Copy2U({drive("camera"), drive("second")}), -1);
    EXPECT_EQ(syncs.load(), 1);
    EXPECT_FALSE(fs::exists(copyOn("camera")));
    EXPECT_FALSE(fs::exists(copyOn("second")));
    EXPECT_TRUE(log.contains("stopped."));
    upgrade.StopAndJoin();
    EXPECT_TRUE(takeHeard().empty());
}

// At start-up a camera still writing its flash is left to finish.
TEST_F(UpgradeRig, RecoverOnStartLeavesAWritingCamera) {
    script_->states = {{3, 40}};
    Upgrade upgrade(environment());
    upgrade.recoverOnStart();
    EXPECT_EQ(script_->toldSoFar(), (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(upgrade.status(), Upgrade::kIdle);
}

// At start-up a camera still in its upgrade state is rebooted; without one nothing is sent.
TEST_F(UpgradeRig, RecoverOnStart) {
    {
        Upgrade upgrade(environment());
        upgrade.recoverOnStart();
        EXPECT_EQ(script_->toldSoFar(), (std::vector<std::string>{"open", "reboot", "close"}));
        EXPECT_EQ(upgrade.status(), Upgrade::kIdle);
    }
    script_ = std::make_shared<CameraScript>();
    script_->openFails = true;
    Upgrade upgrade(environment());
    upgrade.recoverOnStart();
    EXPECT_TRUE(script_->toldSoFar().empty());
}

// The device manager's hooks reach the process's object, which the sessions find through their
// link; releasing it takes it away from them.
TEST(UpgradeInstance, HooksAndLink) {
    auto hooks = makeUpgradeHooks();
    hooks->OnManagerStart();
    auto upgrade = Upgrade::getInstance();
    EXPECT_EQ(upgrade_link::current(), upgrade);
    DeviceChangeEvent e;
    e.kind = 1;
    e.vid = 0x3A9C;
    e.pid = 0x0104;
    e.devicePath = "usb#vid_3a9c&pid_0104&mi_02#X#hid";
    hooks->OnHidArrival(e);
    EXPECT_TRUE(upgrade->deviceRecord().present());
    EXPECT_EQ(upgrade->deviceRecord().path, e.devicePath);
    // A test's own object takes the place of the process's.
    auto own = std::make_shared<Upgrade>(Upgrade::hostEnvironment());
    Upgrade::setInstance(own);
    EXPECT_EQ(Upgrade::getInstance(), own);
    EXPECT_EQ(upgrade_link::current(), own);
    hooks->OnHidArrival(e);
    EXPECT_TRUE(own->deviceRecord().present());
    upgrade.reset();
    own.reset();
    Upgrade::Release();
    EXPECT_EQ(upgrade_link::current(), nullptr);
}
