#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "HostilePeer.h"
#include "host/DriveTable.h"

namespace fs = std::filesystem;

namespace morvexfuzz {

namespace {

void writeFlag(const fs::path& path, const char* value) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << value << "\n";
}

// Block devices as sysfs shows them: sdb a removable disk with its partition sdb1, sda a fixed disk
// with sda1; class/block holds a link to each.
const std::string& sysRoot() {
    static TempFolder folder;
    static const bool made = [] {
        const fs::path root = folder.path();
        const fs::path devices = root / "devices";
        writeFlag(devices / "sda" / "removable", "0");
        writeFlag(devices / "sda" / "sda1" / "partition", "1");
        writeFlag(devices / "sdb" / "removable", "1");
        writeFlag(devices / "sdb" / "sdb1" / "partition", "1");
        std::error_code ec;
        fs::create_directories(root / "class" / "block", ec);
        for (const char* name : {"sda", "sdb"}) {
            fs::create_directory_symlink(devices / name, root / "class" / "block" / name, ec);
            const std::string part = std::string(name) + "1";
            fs::create_directory_symlink(devices / name / part, root / "class" / "block" / part, ec);
        }
        return true;
    }();
    (void)made;
    return folder.path();
}

// A field as the kernel writes it into the mount table: space, tab, newline and backslash as a
// backslash and three octal digits, every other byte as it is.
std::string kernelEscaped(const std::string& field) {
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto v = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (v >> 6));
            out += static_cast<char>('0' + ((v >> 3) & 7));
            out += static_cast<char>('0' + (v & 7));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// The bytes as the mount table, read for the removable drives with sysfs answering which disks are
// removable. Every mount point found is listed once, and reads back as itself from a line the
// kernel would write for it.
int mountTable(const uint8_t* data, std::size_t size) {
    std::istringstream table(std::string(reinterpret_cast<const char*>(data), size));
    std::size_t asked = 0;
    const std::vector<std::string> roots = host::removableMounts(table, [&asked](const std::string& device) {
        ++asked;
        return host::isRemovableBlockDevice(device, sysRoot());
    });
    check(roots.size() <= asked, "a drive for each removable device at most");
    for (std::size_t i = 0; i < roots.size(); ++i) {
        check(!roots[i].empty(), "a drive has a mount point");
        check(std::count(roots.begin(), roots.end(), roots[i]) == 1, "each drive once");
        // No path holds a zero byte: the kernel can write no such mount point.
        if (roots[i].find('\0') != std::string::npos) continue;
        std::istringstream line("/dev/sdb1 " + kernelEscaped(roots[i]) + " vfat rw,relatime 0 0\n");
        const auto back = host::removableMounts(line, [](const std::string&) { return true; });
        check(back.size() == 1 && back[0] == roots[i], "a mount point reads back as the kernel writes it");
    }
    return 0;
}

}  // namespace morvexfuzz
