// The removable drives of this machine, for the firmware copy: mount points of removable block
// devices (read from the mount table and sysfs), and the mass-storage interfaces attached to the
// virtual USB bus, each a folder on the bus that stands for the drive's root.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace host {

// Every removable drive present now: the removable mounts, then the bus drives. Roots, each once.
std::vector<std::string> listRemovableDrives(const std::string& busFolder = {});

// Mount points (decoded) of the mount-table lines whose device isRemovable says is removable.
std::vector<std::string> removableMounts(std::istream& mountTable,
                                         const std::function<bool(const std::string& device)>& isRemovable);
// "/dev/sdb1" or "/dev/sdb": whether the disk it lives on is removable, by sysfs under sysRoot.
bool isRemovableBlockDevice(const std::string& device, const std::string& sysRoot = "/sys");

// The bus name of a camera's mass-storage interface:
// "usb#vid_3a9c&pid_0101&mi_01#<serial>#msc". Empty when the serial is not valid.
std::string makeUsbDrivePath(uint16_t vid, uint16_t pid, const std::string& serial);
// Whether a bus name is a mass-storage interface.
bool isUsbDrivePath(const std::string& name);
// Full paths of the mass-storage folders on the bus, sorted; empty when the folder is missing.
std::vector<std::string> busDrives(const std::string& busFolder = {});

}  // namespace host
