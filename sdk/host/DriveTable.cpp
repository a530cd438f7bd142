/*
 * Lists the removable drives. It takes mount points from the mount table whose block device sysfs
 * marks as removable, and adds the mass-storage folders on the bus. removableMounts splits each
 * mount-table line, keeps the /dev devices the predicate accepts and decodes their mount points.
 * isRemovableBlockDevice answers that predicate from sysfs and falls back from a partition to its
 * disk. listRemovableDrives reads /proc/self/mounts, drops mount points that are not directories,
 * then appends the bus drives not already listed.
 */
#include "DriveTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "UsbBus.h"

namespace host {

namespace {

constexpr char kDriveSuffix[] = "#msc";

// The mount table writes space, tab, newline and backslash as octal escapes ("\040").
std::string decodeMountField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Decodes only a backslash followed by three octal digits; for example "My\040Disk"
        // becomes "My Disk", since octal 040 is 32, a space. Any other backslash is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// The first two fields of a mount-table line. The kernel separates the fields by spaces and escapes
// spaces and tabs within a field, but writes every other byte as it is: a carriage return or a
// form feed belongs to the field it stands in.
bool firstTwoFields(const std::string& line, std::string* device, std::string* mountPoint) {
    std::string* fields[] = {device, mountPoint};
    std::size_t at = 0;
    for (std::string* field : fields) {
        // Skips the separators before each field; a line with fewer than two fields is rejected.
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return false;
        // For the last field on the line find_first_of returns npos, and min caps it to the line's
        // end.
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        field->assign(line, at, end - at);
        at = end;
    }
    return true;
}

bool readFlag(const std::string& path) {
    std::ifstream in(path);
    int value = 0;
    return in >> value && value == 1;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> removableMounts(std::istream& mountTable,
                                         const std::function<bool(const std::string& device)>& isRemovable) {
    std::vector<std::string> roots;
    std::string line;
    while (std::getline(mountTable, line)) {
        std::string device, mountPoint;
        if (!firstTwoFields(line, &device, &mountPoint)) continue;
        // Checked on the raw field, before decoding; lines with devices such as "proc" or "tmpfs"
        // are skipped.
        if (device.rfind("/dev/", 0) != 0) continue;  // only block devices hold a drive
        if (!isRemovable(decodeMountField(device))) continue;
        const std::string root = decodeMountField(mountPoint);
        // A mount point that appears on several lines is listed once, at its first place.
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    return roots;
}

bool isRemovableBlockDevice(const std::string& device, const std::string& sysRoot) {
    const std::size_t slash = device.rfind('/');
    const std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
    // Rejects names that would make the sysfs path point at class/block itself or at its parent.
    if (name.empty() || name == "." || name == "..") return false;
    const std::string entry = sysRoot + "/class/block/" + name;
    // A whole disk carries its own removable flag, read as the integer 1.
    if (readFlag(entry + "/removable")) return true;
    // A partition: its disk is the folder above it in the device tree.
    char resolved[PATH_MAX];
    // realpath follows the class/block link into the device tree, where a partition's folder sits
    // inside its disk's folder. For example, sdb1 resolves to .../sdb/sdb1, so "../removable"
    // reads the flag of sdb.
    if (::realpath(entry.c_str(), resolved) == nullptr) return false;
    if (!readFlag(std::string(resolved) + "/partition")) return false;
    return readFlag(std::string(resolved) + "/../removable");
}

std::string makeUsbDrivePath(uint16_t vid, uint16_t pid, const std::string& serial) {
    if (!isValidSerial(serial)) return {};
    char head[40];
    // Ids become four lower-case hex digits; the head is 28 characters, which fits the 40-byte
    // buffer.
    std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x&mi_01#", vid, pid);
    return head + serial + kDriveSuffix;
}

bool isUsbDrivePath(const std::string& name) {
    const std::string suffix = kDriveSuffix;
    // A valid entry name that starts with "usb#", ends with "#msc" and is longer than that suffix.
    return isBusEntryName(name) && name.rfind("usb#", 0) == 0 && name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> busDrives(const std::string& busFolder) {
    const std::string folder = resolveBusFolder(busFolder);
    std::vector<std::string> drives;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return drives;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isUsbDrivePath(name)) continue;
        struct stat st {};
        // Not following links: a symbolic link to a folder is not counted as a drive.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) drives.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    // Sorted because readdir returns entries in no particular order.
    std::sort(drives.begin(), drives.end());
    return drives;
}

std::vector<std::string> listRemovableDrives(const std::string& busFolder) {
    std::vector<std::string> drives;
    std::ifstream mounts("/proc/self/mounts");
    if (mounts) {
        drives =
            removableMounts(mounts, [](const std::string& device) { return isRemovableBlockDevice(device); });
        // Mount points that do not stat as directories right now are dropped.
        drives.erase(std::remove_if(drives.begin(), drives.end(),
                                    [](const std::string& d) { return !isDirectory(d); }),
                     drives.end());
    }
    // Bus drives come after the mounts, and one whose full path is already listed is skipped.
    for (auto& d : busDrives(busFolder))
        if (std::find(drives.begin(), drives.end(), d) == drives.end()) drives.push_back(std::move(d));
    return drives;
}

}  // namespace host
