// The camera's side of a firmware upgrade, as its control interface reports it: the host puts
// the camera into its upgrade state (1), announces the image it copied onto the camera's drive
// with its checksum and size (2) and gives the go-ahead (3); the camera checks the image on its
// drive and then steps through its states, one step per state read:
//   1 image announced, 2 image checked (1 accepted, 0 refused), 3 writing (percent),
//   4 written (1 good), 5 verified (1 good), 6 done (1 success).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace vcam {

class UpgradeFlow {
public:
    struct Report {
        uint8_t state = 0;
        uint8_t value = 0;
        bool operator==(const Report& o) const { return state == o.state && value == o.value; }
    };
    struct Faults {
        int stallAtState = -1;   // this state never comes: the previous report stays
        bool failCheck = false;  // the image check fails whatever is on the drive
        int rebootAtState = -1;  // the camera reboots (drops off the bus) instead of this state
    };
    static constexpr const char* kImagePath = "/Android/data/Firmware.img";
    static constexpr int kProgressStep = 30;

    explicit UpgradeFlow(std::string driveRoot = {});
    UpgradeFlow(std::string driveRoot, Faults faults);

    void setDriveRoot(std::string root);
    void setFaults(Faults faults);
    // One upgrade-state command from the host.
    void command(uint8_t state, int32_t checksum, int32_t size);
    // The answer to one state read; each read moves the camera one step on.
    Report read();
    // Whether the camera has rebooted in the middle (a fault) since the last command.
    bool rebooted() const;
    // Whether the image on the drive matches the size and checksum the host announced.
    static bool imageMatches(const std::string& path, int32_t checksum, int32_t size);

private:
    Report advanceLocked();

    mutable std::mutex mutex_;
    std::string driveRoot_;
    Faults faults_;
    bool announced_ = false;
    bool accepted_ = false;
    bool goAhead_ = false;
    bool rebooted_ = false;
    Report current_;
};

}  // namespace vcam
