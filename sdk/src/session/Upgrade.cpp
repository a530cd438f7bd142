/*
 * Runs the firmware upgrade on its own thread once a session hands over an image. Begin sets
 * status 1 and restarts the thread, whose Run loop calls step for the current status until step
 * returns nonzero or maxIdleSteps polls pass without progress. The host drives statuses 1 to 3:
 * open the control interface, copy and verify the image on a newly appeared drive, then send
 * checksum and size. From status 4 on, the status follows the camera's reported state plus 3, and
 * ProcessStatus turns each one into a callback report. mutex_ guards status, record, callback,
 * image and drives, and protocolMutex_ guards the protocol; neither is taken while the other is
 * held.
 */
#include "Upgrade.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FirmwareHead.h"
#include "device/LogCustom.h"
#include "host/DriveTable.h"
#include "protocol/HidProtocol.h"

namespace {

// copyTo reads the head into a buffer of this size, so kFirmwareHeadBytes must not exceed it.
constexpr std::size_t kPiece = 512;
// Written bytes are flushed to the drive at least this often, so that neither a stop nor the
// final sync waits on more than a slow stick writes in about 100 ms.
constexpr std::size_t kSyncEvery = 1u << 20;
// Used with kMakerVendorId to describe the control interface that OpenDevice opens.
constexpr uint16_t kControlProductId = 0x0104;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The sum of the body's bytes, each a signed byte, modulo 2^32: the head's checksum.
uint32_t addBody(uint32_t sum, const uint8_t* bytes, std::size_t n) {
    // Each byte is sign-extended, so 0xFF adds 0xFFFFFFFF, which subtracts 1. For example, bytes
    // 0x01 0xFF sum to 0.
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
    return sum;
}

// Turns 0 into -1 so that a failure is never reported as 0; any other value passes through
// unchanged.
int32_t valueOrFailure(int32_t v) {
    return v != 0 ? v : -1;
}

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}

// Never destroyed: an application that ends without Mx2_Shutdown must not run the object's
// stop and logging while the process's other statics are already gone.
std::shared_ptr<Upgrade>& instanceSlot() {
    static auto* upgrade = new std::shared_ptr<Upgrade>();
    return *upgrade;
}

class Hooks : public UpgradeHooks {
public:
    // These hooks forward device-manager events to the process's object and create it on first use
    // through getInstance.
    void OnManagerStart() override { Upgrade::getInstance()->recoverOnStart(); }
    void OnHidArrival(const DeviceChangeEvent& event) override {
        Upgrade::getInstance()->SetDeviceRecord(event);
    }
};

}  // namespace

Upgrade::Environment Upgrade::hostEnvironment() {
    Environment env;
    env.makeProtocol = [](SessionInfo* session, const UpgradeDeviceRecord&) -> std::unique_ptr<BaseProtocol> {
        return std::make_unique<HidProtocol>(session);
    };
    env.listDrives = [] { return host::listRemovableDrives(); };
    // Tests of the whole road may shorten the poll (1 to 100 ms), as they point the bus elsewhere.
    if (const char* poll = std::getenv("MORVEX_UPGRADE_POLL_MS")) {
        // Values that are not numbers (strtol gives 0) or lie outside 1 to 100 keep the default
        // poll period.
        const long ms = std::strtol(poll, nullptr, 10);
        if (ms >= 1 && ms <= 100) env.pollPeriod = std::chrono::milliseconds(ms);
    }
    return env;
}

Upgrade::Upgrade(Environment environment) : StoppableThread("Upgrade"), env_(std::move(environment)) {}

Upgrade::~Upgrade() {
    // The thread is joined first, so it no longer uses protocol_ when the device is closed.
    StopAndJoin();
    std::lock_guard<std::mutex> lock(protocolMutex_);
    if (protocol_) protocol_->CloseDevice();
}

std::shared_ptr<Upgrade> Upgrade::getInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& slot = instanceSlot();
    if (!slot) {
        slot = std::make_shared<Upgrade>(hostEnvironment());
        // The object is published to sessions inside the lock, so the slot and
        // upgrade_link::current stay in step.
        upgrade_link::install(slot);
    }
    return slot;
}

void Upgrade::Release() {
    MX_LOG("start\n");
    std::shared_ptr<Upgrade> upgrade;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        // The swap empties the slot under the lock, and the join runs after the lock is released.
        // A later getInstance builds a fresh object.
        upgrade.swap(instanceSlot());
    }
    if (upgrade) {
        upgrade_link::install(nullptr);
        upgrade->StopAndJoin();
    }
    MX_LOG("end\n");
}

void Upgrade::setInstance(std::shared_ptr<Upgrade> upgrade) {
    std::shared_ptr<Upgrade> previous;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        previous = instanceSlot();
        instanceSlot() = upgrade;
        upgrade_link::install(upgrade);
    }
    // The old object is stopped outside the lock. Installing the same object again does not stop
    // it.
    if (previous && previous != upgrade) previous->StopAndJoin();
}

void Upgrade::SetStatusCallback(UpgradeStatusCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
}

UpgradeStatusCallback Upgrade::StatusCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callback_;
}

void Upgrade::Begin(const std::string& imagePath, const FirmwareImage& image) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The image is stored before SetStatus restarts the thread, so the new run reads it.
        imagePath_ = imagePath;
        image_ = image;
    }
    SetStatus(kWaitInterface);
}

int32_t Upgrade::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void Upgrade::setStatusLocked(int32_t status) {
    MX_LOG("m_Status:%d -> %d\n", status_, status);
    status_ = status;
}

void Upgrade::SetStatus(int32_t status) {
    // Every status but 1 is only recorded. Status 1 is the only one that stops the running thread
    // and starts it again.
    if (status != kWaitInterface) {
        std::lock_guard<std::mutex> lock(mutex_);
        setStatusLocked(status);
        return;
    }
    // A new upgrade: the previous run ends first, then the drives present now are the ones that
    // do not count as the camera's.
    StopAndJoin();
    auto present = env_.listDrives ? env_.listDrives() : std::vector<std::string>{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        setStatusLocked(status);
        drivesAtStart_ = std::move(present);
        // The thread is stopped at this point, so resetting the change detection is safe. A camera
        // that first reports state 0 with value 0 still counts as unchanged.
        lastState_ = 0;
        lastValue_ = 0;
    }
    // Start runs after the lock is released; the thread sees status 1 on its first pass.
    Start();
}

void Upgrade::SetDeviceRecord(const DeviceChangeEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the record is stored here; at status 1 the thread polls record_.present().
    record_.removed = event.removed;
    record_.kind = event.kind;
    record_.vid = event.vid;
    record_.pid = event.pid;
    record_.path = event.devicePath;
}

UpgradeDeviceRecord Upgrade::deviceRecord() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}

int Upgrade::OpenDevice() {
    MX_LOG("Upgrade::OpenDevice\n");
    UpgradeDeviceRecord record;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record = record_;
    }
    int rc = -1;
    {
        std::lock_guard<std::mutex> lock(protocolMutex_);
        // An open protocol returns 0 without touching the status.
        if (protocol_) return 0;
        // The maker's HID control interface, found again after the camera's reboot.
        controlSession_ = SessionInfo{};
        controlSession_.linkType = kLinkUsb;
        controlSession_.deviceType = DEVICE_HID_CONTROL;
        controlSession_.usb.vid = kMakerVendorId;
        controlSession_.usb.pid = kControlProductId;
        controlSession_.setDevicePath(record.path);
        // controlSession_ is a member because the protocol is given its address. It is rebuilt
        // only while no protocol exists.
        auto protocol = env_.makeProtocol ? env_.makeProtocol(&controlSession_, record) : nullptr;
        if (protocol) rc = protocol->OpenDevice();
        if (rc == 0) protocol_ = std::move(protocol);  // a protocol that did not open is deleted
    }
    if (rc != 0) {
        MX_LOG("Upgrade::OpenDevice failed ret:%d\n", rc);
        return rc;
    }
    // Status 2 is set only on success, after protocolMutex_ has been released.
    SetStatus(kWaitDrive);
    return 0;
}

bool Upgrade::protocolOpen() {
    std::lock_guard<std::mutex> lock(protocolMutex_);
    return protocol_ != nullptr;
}

void Upgrade::rebootDevice() {
    releaseDevice(true);
}

void Upgrade::releaseDevice(bool reboot) {
    std::unique_ptr<BaseProtocol> protocol;
    {
        std::lock_guard<std::mutex> lock(protocolMutex_);
        // The swap under the lock makes any second caller find no protocol and return at once, so
        // the reboot and the close happen only once.
        protocol.swap(protocol_);
    }
    if (!protocol) return;
    // A failed reboot is only logged; the state is still reset and the device closed.
    if (reboot && protocol->RebootCamera() != 0) MX_LOG("RebootCamera is failed.\n");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!reboot) MX_LOG("status:%d the camera writes its flash: left to finish, not rebooted.\n", status_);
        setStatusLocked(kIdle);
        record_ = UpgradeDeviceRecord{};
    }
    protocol->CloseDevice();
}

void Upgrade::endWithCamera(bool stopped) {
    if (!protocolOpen()) return;
    // The camera is rebooted unless the thread was stopped during statuses 6 to 8.
    if (stopped && cameraWriting(status()))
        releaseDevice(false);
    else
        rebootDevice();
}

void Upgrade::recoverOnStart() {
    if (OpenDevice() != 0) return;
    // A camera still writing its flash (a process that stopped during it) is not interrupted.
    UpgradeStateRecord answer{};
    int rc = -1;
    {
        std::lock_guard<std::mutex> lock(protocolMutex_);
        if (protocol_) rc = protocol_->GetUpgradeState(&answer);
    }
    // The camera's state plus 3 is this object's status. For example, state 4 gives status 7,
    // which counts as writing, so the device is closed without a reboot.
    if (rc == 0 && cameraWriting(answer.state + 3)) {
        SetStatus(answer.state + 3);
        releaseDevice(false);
        return;
    }
    rebootDevice();
}

void Upgrade::report(int32_t code, int32_t value) {
    UpgradeStatusCallback callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The callback is copied under the lock and called outside it, so a callback that calls
        // SetStatusCallback does not block on mutex_.
        callback = callback_;
    }
    if (callback != nullptr) callback(code, value);
}

std::vector<std::string> Upgrade::newDrives() {
    const auto now = env_.listDrives ? env_.listDrives() : std::vector<std::string>{};
    std::vector<std::string> before;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before = drivesAtStart_;
    }
    std::vector<std::string> fresh;
    // A drive counts only if it was absent from the list taken at Begin and is a directory now.
    // All such drives are copied to.
    for (const auto& d : now)
        if (std::find(before.begin(), before.end(), d) == before.end() && isDirectory(d)) fresh.push_back(d);
    return fresh;
}

int Upgrade::Copy2U(const std::vector<std::string>& drives) {
    std::string path;
    FirmwareImage image;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path = imagePath_;
        image = image_;
    }
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        MX_LOG("open %s failed.\n", path.c_str());
        return -1;
    }
    struct stat st {};
    const long long fileSize =
        ::fstat(::fileno(file.get()), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    // The size is compared with the head's size recorded by the session's check, so a file that
    // changed since then is refused here.
    if (fileSize != image.size) {
        MX_LOG("%s size is notmatch(%lld,%d).\n", path.c_str(), fileSize, image.size);
        return -1;
    }
    int result = -1;
    // result becomes 0 once any drive's copy verifies. A directory failure or a stop ends the loop
    // for all remaining drives.
    for (const auto& drive : drives) {
        std::string dest = drive + "/Android";
        bool gaveUp = false;
        // dest grows to drive/Android and then to drive/Android/data. EEXIST is accepted for a
        // directory that appeared between the check and mkdir.
        for (const char* part : {"", "/data"}) {
            dest += part;
            if (!isDirectory(dest) && ::mkdir(dest.c_str(), 0755) != 0 && errno != EEXIST) {
                MX_LOG("%s CreateDirectory failed ECode:%d.\n", dest.c_str(), errno);
                gaveUp = true;
                break;
            }
        }
        if (!gaveUp && !isDirectory(dest)) {
            MX_LOG("%s IsDirectoryExist failed ECode:%d.\n", dest.c_str(), errno);
            gaveUp = true;
        }
        if (gaveUp) break;
        if (copyTo(file.get(), dest + kImageName, &gaveUp)) result = 0;
        if (gaveUp) break;
    }
    return result;
}

bool Upgrade::syncToDrive(std::FILE* out) {
    if (std::fflush(out) != 0) return false;
    const int fd = ::fileno(out);
    // env_.syncFile, when set, replaces fsync.
    return (env_.syncFile ? env_.syncFile(fd) : ::fsync(fd)) == 0;
}

bool Upgrade::readBack(const std::string& path, long long* size, uint32_t* checksum) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    std::vector<uint8_t> buffer(64 * 1024);
    long long total = 0;
    uint32_t sum = 0;
    for (;;) {
        if (stopRequested()) return false;
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
        if (n == 0) break;
        // Only the body counts: skip what of the head this piece holds.
        const long long headLeft = std::max<long long>(0, static_cast<long long>(kFirmwareHeadBytes) - total);
        const std::size_t skip =
            static_cast<std::size_t>(std::min<long long>(headLeft, static_cast<long long>(n)));
        sum = addBody(sum, buffer.data() + skip, n - skip);
        total += static_cast<long long>(n);
    }
    if (std::ferror(f.get())) return false;
    *size = total;
    *checksum = sum;
    return true;
}

bool Upgrade::copyTo(std::FILE* image, const std::string& dest, bool* gaveUp) {
    FirmwareImage expected;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        expected = image_;
    }
    MX_LOG("copy begin\n");
    // Every drive gets the whole image.
    std::rewind(image);
    File out(std::fopen(dest.c_str(), "wb"));
    if (!out) {
        MX_LOG("create %s ECode:%d failed.\n", dest.c_str(), errno);
        *gaveUp = true;
        return false;
    }
    uint8_t piece[kPiece];
    // The head is written unchanged and left out of sum; only the bytes after it are added.
    const std::size_t head = std::fread(piece, 1, kFirmwareHeadBytes, image);
    if (head != kFirmwareHeadBytes) {
        MX_LOG("read IMG_HEAD failed:%zu\n", head);
        out.reset();
        std::remove(dest.c_str());
        *gaveUp = true;
        return false;
    }
    bool written = std::fwrite(piece, 1, head, out.get()) == head;
    bool stopped = false;
    uint32_t sum = 0;
    std::size_t unsynced = 0;
    while (written) {
        if (stopRequested()) {
            stopped = true;
            break;
        }
        const std::size_t n = std::fread(piece, 1, sizeof piece, image);
        if (n == 0) break;
        sum = addBody(sum, piece, n);
        written = std::fwrite(piece, 1, n, out.get()) == n;
        unsynced += n;
        if (written && unsynced >= kSyncEvery) {
            written = syncToDrive(out.get());
            unsynced = 0;
        }
    }
    // The camera checks the file as soon as it hears of it: it must be on the drive by then.
    if (written && !stopped) written = syncToDrive(out.get());
    if (!written) MX_LOG("fwrite ECode:%d %s\n", errno, dest.c_str());
    // release hands the stream to fclose so that File does not close it again. A close error fails
    // the copy.
    if (std::fclose(out.release()) != 0) written = false;
    MX_LOG("copy end\n");
    if (stopped) {
        std::remove(dest.c_str());
        MX_LOG("copy to %s stopped.\n", dest.c_str());
        *gaveUp = true;
        return false;
    }

    // What counts is what landed on the drive.
    long long copiedSize = -1;
    uint32_t copiedSum = 0;
    // Two checks are made: the sum of what was read from the source, then a fresh read of the
    // destination for size and sum. A copy that fails either check is removed.
    const bool verified = written && sum == static_cast<uint32_t>(expected.checksum) &&
                          readBack(dest, &copiedSize, &copiedSum) && copiedSize == expected.size &&
                          copiedSum == static_cast<uint32_t>(expected.checksum);
    if (!verified) {
        std::remove(dest.c_str());
        MX_LOG("destPath:%s pUpgradeParams(%d, %d), copy(%lld, %d)\n", dest.c_str(), expected.size,
               expected.checksum, copiedSize, static_cast<int32_t>(copiedSum != 0 ? copiedSum : sum));
        // A stop during readBack makes Copy2U skip the remaining drives.
        if (stopRequested()) *gaveUp = true;
    }
    return verified;
}

int Upgrade::ProcessStatus(int32_t status, int32_t value) {
    // The code is status - 1, so camera state s is reported as code s + 2. For example, state 3
    // (status 6) reports code 5 with the percentage.
    const int32_t code = status - 1;
    switch (status) {
        case 4:
            // Status 4 (camera state 1) reports nothing.
            return 0;
        case 5:
            // Only value 1 sends state 3 to the camera and reports code 4 with 1. Any other value
            // reboots the camera and reports failure.
            if (value == 1) {
                UpgradeStateRecord record{};
                record.state = 3;
                int rc = -1;
                {
                    std::lock_guard<std::mutex> lock(protocolMutex_);
                    if (protocol_) rc = protocol_->SetUpgradeState(record);
                }
                if (rc != 0) {
                    // The camera never heard the go-ahead: a failure, not the acceptance.
                    MX_LOG("SetUpgradeState(3) is failed:%d\n", rc);
                    rebootDevice();
                    report(code, -1);
                    return -1;
                }
                report(code, 1);
                return 0;
            }
            MX_LOG("status:%d params:%d\n", status, value);
            rebootDevice();
            report(code, valueOrFailure(value));
            return -1;
        case 6:
            MX_LOG("UpgradeDoing percent:%d%%\n", value);
            report(code, value);
            return 0;
        case 7:
        case 8:
            if (value == 1) {
                report(code, 1);
                return 0;
            }
            MX_LOG("status:%d params:%d\n", status, value);
            rebootDevice();
            report(code, valueOrFailure(value));
            return -1;
        case 9:
            // Status 9 ends the upgrade either way: the camera is rebooted, and 1 is returned only
            // for value 1.
            if (value == 1)
                MX_LOG("Upgrade OK.\n");
            else
                MX_LOG("Upgrade NG.\n");
            rebootDevice();
            report(code, valueOrFailure(value));
            return value == 1 ? 1 : -1;
        default:
            // Any camera state outside 1 to 6 lands here and fails.
            MX_LOG("invalid status:%d params:%d\n", status, value);
            rebootDevice();
            report(code, -1);
            return -1;
    }
}

// One pass of the thread at the given status: 0 go on, anything else leave.
int Upgrade::step(int32_t status, int* idleSteps) {
    switch (status) {
        case kIdle:
            return 1;
        case kWaitInterface: {
            bool present;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                present = record_.present();
            }
            // Waiting counts as idle. With the defaults, 200 polls of 100 ms end the run after
            // about 20 s.
            if (!present) {
                ++*idleSteps;
                SleepFor(env_.pollPeriod);
                return 0;
            }
            *idleSteps = 0;
            // Makes up to openTries attempts and stops early on a stop request. When all fail,
            // code 2 is reported with -1.
            for (int attempt = 1; attempt <= env_.openTries && isRunning(); ++attempt) {
                if (OpenDevice() == 0) return 0;
                MX_LOG("try:%d\n", attempt);
                SleepFor(env_.pollPeriod);
            }
            if (!isRunning()) return 1;
            report(2, -1);
            return 1;
        }
        case kWaitDrive: {
            const auto drives = newDrives();
            if (drives.empty()) {
                ++*idleSteps;
                SleepFor(env_.pollPeriod);
                return 0;
            }
            *idleSteps = 0;
            if (Copy2U(drives) == 0) {
                // kCopied is not status 1, so setting it does not restart the thread.
                SetStatus(kCopied);
                return 0;
            }
            if (stopRequested()) return 1;  // a stop before the camera takes over is not reported
            MX_LOG("Copy2U failed.\n");
            report(2, -1);
            rebootDevice();
            return 1;
        }
        case kCopied: {
            UpgradeStateRecord record{};
            record.state = 2;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // value1 carries the checksum and value2 the size.
                record.value1 = image_.checksum;
                record.value2 = image_.size;
            }
            int rc = -1;
            {
                std::lock_guard<std::mutex> lock(protocolMutex_);
                if (protocol_) rc = protocol_->SetUpgradeState(record);
            }
            if (rc == 0) {
                SetStatus(kFirstCameraStatus);
                return 0;
            }
            MX_LOG("send Checksum failed.\n");
            report(4, -1);
            rebootDevice();
            return 1;
        }
        default:
            break;
    }
    if (status > 9) {
        MX_LOG("status:%d\n", status);
        // A status above 9 is reported with code status - 1 and -1, and the camera is rebooted.
        report(status - 1, -1);
        rebootDevice();
        return 1;
    }
    UpgradeStateRecord answer{};
    int rc = -1;
    {
        std::lock_guard<std::mutex> lock(protocolMutex_);
        if (protocol_) rc = protocol_->GetUpgradeState(&answer);
    }
    int result = 0;
    // A failed query, or the same state and value as the last pass, counts as idle; only a change
    // resets idleSteps.
    if (rc != 0 || (answer.state == lastState_ && answer.value1 == lastValue_)) {
        ++*idleSteps;
    } else {
        // When the camera jumps from state 3 below 100 percent straight to state 4 with value 1,
        // code 5 first reports 100.
        if (lastState_ == 3 && lastValue_ < 100 && answer.state == 4 && answer.value1 == 1) report(5, 100);
        lastState_ = answer.state;
        lastValue_ = answer.value1;
        const int32_t next = answer.state + 3;
        if (next != status) SetStatus(next);
        result = ProcessStatus(next, answer.value1);
        *idleSteps = 0;
    }
    SleepFor(env_.pollPeriod);
    return result;
}

void Upgrade::Run() {
    int idleSteps = 0;
    bool timedOut = false;
    while (isRunning()) {
        // The idle limit is checked before each step, so a timeout leaves without a further pass.
        if (idleSteps >= env_.maxIdleSteps) {
            timedOut = true;
            break;
        }
        if (step(status(), &idleSteps) != 0) break;
    }
    const bool stopped = !timedOut && stopRequested();
    if (timedOut) {
        MX_LOG("timeout on status:%d\n", status());
        // The timeout is reported with the code of the last camera state seen. For example, state
        // 3 gives code 5; before any camera state, lastState_ is 0 and the code is 2.
        report(lastState_ + 2, -1);
    } else if (stopped && status() >= kFirstCameraStatus) {
        // Stopped while following the camera: the application hears of it as of a failure.
        MX_LOG("stopped on status:%d\n", status());
        report(status() - 1, -1);
    }
    // However the thread ends, a camera left in its upgrade state is told to reboot, unless a stop
    // came while it writes its flash: that it finishes on its own (a camera that stops reporting
    // for the whole idle time is rebooted all the same).
    endWithCamera(stopped);
    std::lock_guard<std::mutex> lock(mutex_);
    // The status returns to 0 unless releaseDevice has already reset it.
    if (status_ != kIdle) setStatusLocked(kIdle);
}

std::unique_ptr<UpgradeHooks> makeUpgradeHooks() {
    return std::make_unique<Hooks>();
}
