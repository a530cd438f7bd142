/*
 * Creates and removes a camera's drive folder inside the bus folder so that anyone listing the bus
 * folder sees the drive appear or vanish in one rename. The constructor fixes the root path once,
 * from the vendor id, a product id and the serial. Present builds an empty folder under a hidden
 * name unique to this process and object, then renames it onto the root. Withdraw first renames
 * the root to another hidden name and only then deletes the contents.
 */
#include "UsbDrive.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/DriveTable.h"
#include "host/UsbBus.h"
#include "model/CameraModels.h"

namespace vcam {

namespace fs = std::filesystem;

UsbDrive::UsbDrive(std::string busFolder, std::string serial) : folder_(host::resolveBusFolder(busFolder)) {
    const std::string name = host::makeUsbDrivePath(kVendorId, 0x0104, serial);
    // An empty name leaves root_ empty, so every later Present returns -EINVAL.
    if (!name.empty()) root_ = folder_ + "/" + name;
}

UsbDrive::~UsbDrive() {
    Withdraw();
}

int UsbDrive::Present() {
    if (root_.empty()) return -EINVAL;
    // A second Present keeps the existing folder and the files on it.
    if (present_) return 0;
    if (const int rc = host::ensureBusFolder(folder_); rc != 0) return -rc;
    std::error_code ec;
    if (fs::exists(root_, ec)) fs::remove_all(root_, ec);  // left by a camera that ended unplugged
    const std::string hidden = folder_ + "/.drive-" + std::to_string(::getpid()) + "-" +
                               std::to_string(reinterpret_cast<std::uintptr_t>(this));
    fs::remove_all(hidden, ec);
    // EEXIST stands in when create_directory reports false without setting an error code.
    if (!fs::create_directory(hidden, ec)) return -(ec ? ec.value() : EEXIST);
    if (std::rename(hidden.c_str(), root_.c_str()) != 0) {
        const int err = errno;
        fs::remove_all(hidden, ec);
        return -err;
    }
    // present_ is set only after the rename succeeds, so a failed Present leaves Withdraw with
    // nothing to do.
    present_ = true;
    return 0;
}

void UsbDrive::Withdraw() {
    if (!present_) return;
    // Cleared first, so a repeated call does nothing, and so does the destructor, even if the
    // removal below fails.
    present_ = false;
    // Out of the listing first, then its contents go.
    const std::string hidden = folder_ + "/.gone-" + std::to_string(::getpid()) + "-" +
                               std::to_string(reinterpret_cast<std::uintptr_t>(this));
    std::error_code ec;
    if (std::rename(root_.c_str(), hidden.c_str()) == 0) {
        fs::remove_all(hidden, ec);
    } else {
        // If the rename fails, the contents are removed in place.
        fs::remove_all(root_, ec);
    }
}

}  // namespace vcam
