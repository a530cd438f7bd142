// The process's firmware-upgrade object: once a session has put its camera into the upgrade state,
// it waits for the camera's HID control interface, copies the image onto the removable drive the
// camera shows, tells the camera the image's checksum and size, and follows the state the camera
// reports until the camera says it is done, on its own thread ("Upgrade"). The application hears
// of each step through its status callback (code, value).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UpgradeLink.h"
#include "device/DeviceSources.h"
#include "device/StoppableThread.h"
#include "device/types.h"
#include "protocol/BaseProtocol.h"

// The camera's control interface as the device manager announced it; vid is 0 while none is.
struct UpgradeDeviceRecord {
    int32_t removed = -1;
    int32_t kind = -1;
    int32_t vid = 0;
    int32_t pid = 0;
    std::string path;

    bool present() const { return vid != 0; }
};

class Upgrade : public StoppableThread, public FirmwareUpgrader {
public:
    // Status: 0 idle, 1 waiting for the control interface, 2 waiting for the drive, 3 image copied,
    // 4-9 the camera's state + 3.
    enum : int32_t { kIdle = 0, kWaitInterface = 1, kWaitDrive = 2, kCopied = 3, kFirstCameraStatus = 4 };
    static constexpr const char* kImageFolder = "/Android/data";
    static constexpr const char* kImageName = "/Firmware.img";

    // What the upgrade needs of the machine, replaceable by tests.
    struct Environment {
        // The protocol of the camera's control interface over the given description (which outlives
        // it), not opened yet; null when there is none.
        std::function<std::unique_ptr<BaseProtocol>(SessionInfo* session, const UpgradeDeviceRecord&)>
            makeProtocol;
        // The roots of the removable drives present now.
        std::function<std::vector<std::string>()> listDrives;
        // Flushes an open file to its drive; null: fsync.
        std::function<int(int fd)> syncFile;
        std::chrono::milliseconds pollPeriod{100};
        int maxIdleSteps = 200;
        int openTries = 3;
    };
    // This machine: the HID control interface on the virtual USB bus, the drive table.
    static Environment hostEnvironment();

    explicit Upgrade(Environment environment);
    ~Upgrade() override;

    // The process's object, made (and offered to the sessions) on first use.
    static std::shared_ptr<Upgrade> getInstance();
    // Stops the process's object and lets it go.
    static void Release();
    // Makes upgrade the process's object (the one before it is released): how a test runs the
    // whole road with its own environment.
    static void setInstance(std::shared_ptr<Upgrade> upgrade);

    void SetStatusCallback(UpgradeStatusCallback callback) override;
    UpgradeStatusCallback StatusCallback() const override;
    // Takes the image and starts waiting for the camera (status 1).
    void Begin(const std::string& imagePath, const FirmwareImage& image) override;

    int32_t status() const;
    void SetStatus(int32_t status);
    // The device manager's notice of the control interface.
    void SetDeviceRecord(const DeviceChangeEvent& event);
    UpgradeDeviceRecord deviceRecord() const;
    // Opens the control interface's protocol; status 2 on success.
    int OpenDevice();
    // Tells a camera whose control interface is open to reboot, closes it and resets the state.
    void rebootDevice();
    // At start-up: a camera still in its upgrade state is rebooted, unless it is writing its flash.
    void recoverOnStart();
    // Statuses in which the camera writes its flash: a reboot then can leave it unusable.
    static bool cameraWriting(int32_t status) { return status >= 6 && status <= 8; }
    // Copies the image onto each drive; 0 when at least one holds a verified copy, flushed to the
    // drive. A stop ends the copy within a piece; what was written of it is removed.
    int Copy2U(const std::vector<std::string>& drives);
    // One camera status (4-9) and its value: 0 go on, 1 done, -1 failed.
    int ProcessStatus(int32_t status, int32_t value);

protected:
    void Run() override;

private:
    void setStatusLocked(int32_t status);
    void report(int32_t code, int32_t value);
    std::vector<std::string> newDrives();
    // One copy of the open image to dest; true when what landed there is verified.
    bool copyTo(std::FILE* image, const std::string& dest, bool* gaveUp);
    bool protocolOpen();
    // Closes the control interface and resets the state. Without a reboot the camera finishes (or
    // gives up) on its own.
    void releaseDevice(bool reboot);
    // The thread's end: after a stop a camera writing its flash is left to it; any other camera
    // is rebooted.
    void endWithCamera(bool stopped);
    bool stopRequested() const { return runState() == kStopRequested; }
    // Flushes out to its drive; false when that fails.
    bool syncToDrive(std::FILE* out);
    // Size and body checksum of a file as it reads back; false when it cannot be read or a stop
    // came first.
    bool readBack(const std::string& path, long long* size, uint32_t* checksum);
    int step(int32_t status, int* idleSteps);

    const Environment env_;

    mutable std::mutex mutex_;  // everything below but the protocol
    int32_t status_ = kIdle;
    UpgradeDeviceRecord record_;
    UpgradeStatusCallback callback_ = nullptr;
    std::string imagePath_;
    FirmwareImage image_;
    std::vector<std::string> drivesAtStart_;

    std::mutex protocolMutex_;
    SessionInfo controlSession_;  // the control interface's description, for the protocol
    std::unique_ptr<BaseProtocol> protocol_;

    // The upgrade thread's own.
    int32_t lastState_ = 0;
    int32_t lastValue_ = 0;
};

// The device manager's hooks into the process's upgrade object.
std::unique_ptr<UpgradeHooks> makeUpgradeHooks();
