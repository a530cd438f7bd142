/*
 * Emulates upgrade-mode devices on files in a folder looked up on every call. Each public method
 * re-reads control.txt through readControl, so the devices present and the injected failure can
 * change between calls. A device named by its path must first take a boot download, which adds its
 * index to booted_. Only then do write and read reach its flash file, sector by sector, and reset
 * forgets every boot. Each accepted call appends a line to journal.txt, and mutex_ serializes
 * boot, write, read and reset.
 */
#include "EmulatedDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "RKUpgrade.h"

namespace fs = std::filesystem;

namespace rkemu {

namespace {

// A device path is this prefix followed by the device's decimal index; deviceIndex accepts at most
// three digits after it.
const char16_t kPathPrefix[] = u"\\\\?\\usb#vid_2207&pid_320a#emu";

// Values compare exactly, so an unknown, empty or differently cased value such as "Boot" injects
// no failure.
Failure parseFailure(const std::string& value) {
    if (value == "boot") return Failure::Boot;
    if (value == "write") return Failure::Write;
    if (value == "read") return Failure::Read;
    if (value == "readback") return Failure::ReadBack;
    return Failure::None;
}

// A file of the folder opened without following a link; how is "r", "a" or "r+" (created when missing).
std::FILE* openNoLink(const std::string& folder, const std::string& name, const char* how) {
    // An empty folder, as when the default folder fails its checks, opens nothing, so every file
    // reads as missing.
    if (folder.empty()) return nullptr;
    const std::string mode = how;
    // O_NOFOLLOW refuses a symbolic link as the last path component; "r+" also creates a missing
    // file, so the first write to a device makes its flash file.
    int flags = O_NOFOLLOW | O_CLOEXEC;
    if (mode == "r")
        flags |= O_RDONLY;
    else if (mode == "a")
        flags |= O_WRONLY | O_APPEND | O_CREAT;
    else
        flags |= O_RDWR | O_CREAT;
    const int fd = ::open((fs::path(folder) / name).c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    std::FILE* file = nullptr;
    // Only a regular file is accepted. When it is rejected or fdopen fails, the descriptor is
    // closed here, since no FILE owns it.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = ::fdopen(fd, mode == "r+" ? "r+b" : how);
    if (!file) ::close(fd);
    return file;
}

// The default folder: made by this user for this user only, or not used at all, so that nobody else
// decides where an emulated upgrade writes.
std::string privateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // XDG_RUNTIME_DIR is used only when it is an absolute path; otherwise the temp directory, and
    // a failed temp lookup yields no folder.
    const fs::path base = runtime && *runtime == '/' ? fs::path(runtime) : fs::temp_directory_path(ec);
    if (ec) return {};
    const std::string path = (base / ("rkupgrade-emulator-" + std::to_string(::getuid()))).string();
    ::mkdir(path.c_str(), 0700);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return path;
}

}  // namespace

std::string toUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one is combined into one code point; for example D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes. A
        // lone surrogate is written as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

EmulatedDevice& EmulatedDevice::instance() {
    static EmulatedDevice device;
    return device;
}

std::string EmulatedDevice::folder() const {
    // A set, non-empty RKUPGRADE_EMULATOR_DIR is used as given, without the ownership and
    // permission checks of the default folder.
    if (const char* dir = std::getenv("RKUPGRADE_EMULATOR_DIR"); dir && *dir) return dir;
    return privateFolder();
}

Control EmulatedDevice::readControl() const {
    Control control;
    std::FILE* in = openNoLink(folder(), "control.txt", "r");
    if (!in) return control;
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
        text.append(buffer, n);
    std::fclose(in);
    std::istringstream lines(text);
    std::string line;
    // Lines without '=' are skipped. Keys match exactly, spaces included. Every "devices" line
    // appends its modes, reading up to the first non-number, while a later "fail" line replaces an
    // earlier one.
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::istringstream values(line.substr(eq + 1));
        if (key == "devices") {
            uint32_t mode;
            while (values >> mode)
                control.modes.push_back(mode);
        } else if (key == "fail") {
            std::string value;
            values >> value;
            control.failure = parseFailure(value);
        }
    }
    return control;
}

std::u16string EmulatedDevice::devicePath(int index) {
    std::u16string path = kPathPrefix;
    // The index's ASCII digits are widened to char16_t.
    for (char c : std::to_string(index))
        path += static_cast<char16_t>(c);
    return path;
}

int EmulatedDevice::deviceIndex(const std::u16string& path) const {
    const std::u16string prefix = kPathPrefix;
    // Accepts one to three digits after the prefix; for example prefix plus "12" names index 12.
    // The device is present only while that index is below the count of modes listed, so indexes
    // follow the order of the devices= values.
    if (path.size() <= prefix.size() || path.size() > prefix.size() + 3 ||
        path.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int index = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] < u'0' || path[i] > u'9') return -1;
        index = index * 10 + (path[i] - u'0');
    }
    Control control = readControl();
    return index < static_cast<int>(control.modes.size()) ? index : -1;
}

bool EmulatedDevice::rangeValid(int firstSector, int count) const {
    // The sum is taken in 64 bits so that a firstSector near INT_MAX cannot overflow; the range
    // must end within kFlashBytes / kRkSectorBytes sectors.
    return firstSector >= 0 && count > 0 &&
           static_cast<int64_t>(firstSector) + count <= kFlashBytes / kRkSectorBytes;
}

void EmulatedDevice::journal(const std::string& line) {
    // A journal that cannot be opened is skipped without error.
    if (std::FILE* out = openNoLink(folder(), "journal.txt", "a")) {
        std::fputs((line + '\n').c_str(), out);
        std::fclose(out);
    }
}

int EmulatedDevice::downloadBoot(const std::u16string& path, const std::string& loader) {
    std::lock_guard<std::mutex> lock(mutex_);
    int index = deviceIndex(path);
    if (index < 0) return RK_ERROR_NO_DEVICE;
    Control control = readControl();
    // A device whose mode is not kRkModeUpgrade answers as absent. The loader is checked before
    // the injected failure, so a missing or empty loader reports invalid param even under
    // fail=boot.
    if (control.modes[index] != kRkModeUpgrade) return RK_ERROR_NO_DEVICE;
    std::error_code ec;
    if (!fs::is_regular_file(loader, ec) || fs::file_size(loader, ec) == 0) return RK_ERROR_INVALID_PARAM;
    if (control.failure == Failure::Boot) return RK_ERROR_IO;
    booted_.insert(index);
    journal("boot " + std::to_string(index) + " " + loader);
    return RK_SUCCESS;
}

int EmulatedDevice::write(const std::u16string& path, int firstSector, int count, const unsigned char* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    int index = deviceIndex(path);
    // Checks run in order: absent or unbooted device, then a null buffer or bad range, then the
    // injected failure.
    if (index < 0 || !booted_.count(index)) return RK_ERROR_NO_DEVICE;
    if (!data || !rangeValid(firstSector, count)) return RK_ERROR_INVALID_PARAM;
    if (readControl().failure == Failure::Write) return RK_ERROR_IO;
    std::FILE* f = openNoLink(folder(), "flash" + std::to_string(index) + ".bin", "r+");
    if (!f) return RK_ERROR_IO;
    std::size_t bytes = static_cast<std::size_t>(count) * kRkSectorBytes;
    // Seeking past the end and writing grows the file, and the gap left behind reads as zero.
    bool ok = std::fseek(f, static_cast<long>(firstSector) * kRkSectorBytes, SEEK_SET) == 0 &&
              std::fwrite(data, 1, bytes, f) == bytes;
    // The close result counts, so a failed flush reports an I/O error.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return RK_ERROR_IO;
    journal("write " + std::to_string(index) + " " + std::to_string(firstSector) + " " +
            std::to_string(count));
    return RK_SUCCESS;
}

int EmulatedDevice::read(const std::u16string& path, int firstSector, int count, unsigned char* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    int index = deviceIndex(path);
    if (index < 0 || !booted_.count(index)) return RK_ERROR_NO_DEVICE;
    if (!data || !rangeValid(firstSector, count)) return RK_ERROR_INVALID_PARAM;
    Failure failure = readControl().failure;
    if (failure == Failure::Read) return RK_ERROR_IO;
    std::size_t bytes = static_cast<std::size_t>(count) * kRkSectorBytes;
    // Zero-filling first means a missing flash file or a short read still returns zeros past what
    // exists.
    std::fill(data, data + bytes, 0);
    if (std::FILE* f = openNoLink(folder(), "flash" + std::to_string(index) + ".bin", "r")) {
        // Sectors never written read as zero.
        if (std::fseek(f, static_cast<long>(firstSector) * kRkSectorBytes, SEEK_SET) == 0)
            (void)std::fread(data, 1, bytes, f);
        std::fclose(f);
    }
    // Readback inverts the first byte after a normal read, so the call reports success while the
    // data differs from what was written.
    if (failure == Failure::ReadBack) data[0] ^= 0xFF;
    journal("read " + std::to_string(index) + " " + std::to_string(firstSector) + " " +
            std::to_string(count));
    return RK_SUCCESS;
}

void EmulatedDevice::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every device must take a new boot download before write or read reach its flash again.
    booted_.clear();
    journal("reset");
}

}  // namespace rkemu
