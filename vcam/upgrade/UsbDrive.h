// The removable drive a camera shows while it is in its upgrade state: a folder on the virtual
// USB bus named after the camera's mass-storage interface, whose contents are the drive's files.
#pragma once

#include <string>

namespace vcam {

class UsbDrive {
public:
    // busFolder empty: the default bus.
    UsbDrive(std::string busFolder, std::string serial);
    ~UsbDrive();
    UsbDrive(const UsbDrive&) = delete;
    UsbDrive& operator=(const UsbDrive&) = delete;

    // Appears on the bus, empty, in one step (built under a hidden name, then renamed). 0, or -errno.
    int Present();
    // Leaves the bus with everything on it.
    void Withdraw();
    bool IsPresent() const { return present_; }
    // The drive's root folder.
    const std::string& Root() const { return root_; }

private:
    std::string folder_;
    std::string root_;
    bool present_ = false;
};

}  // namespace vcam
