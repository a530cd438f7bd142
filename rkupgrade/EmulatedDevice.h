// A device in upgrade mode emulated on files. Its folder (RKUPGRADE_EMULATOR_DIR, else the private
// per-user folder "rkupgrade-emulator-<uid>" in XDG_RUNTIME_DIR or the temp folder) holds the files
// below; none of them is reached through a symbolic link:
//   control.txt  read on every call: "devices=<mode> <mode> ..." lists the devices present with their
//                mode values; "fail=boot|write|read|readback" injects one failure. Missing: no device.
//   flash<N>.bin the flash of device N, written and read by sector.
//   journal.txt  one line per accepted boot download, LBA write, LBA read and reset, for inspection.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace rkemu {

enum class Failure { None, Boot, Write, Read, ReadBack };

struct Control {
    std::vector<uint32_t> modes;
    Failure failure = Failure::None;
};

// Flash capacity of an emulated device.
constexpr int64_t kFlashBytes = 256LL * 1024 * 1024;

class EmulatedDevice {
public:
    static EmulatedDevice& instance();

    // The folder in use; empty when the default folder is not a private directory of this user.
    std::string folder() const;
    Control readControl() const;

    // Device index named by path, or -1 when it names no device present.
    int deviceIndex(const std::u16string& path) const;
    static std::u16string devicePath(int index);

    int downloadBoot(const std::u16string& path, const std::string& loader);
    int write(const std::u16string& path, int firstSector, int count, const unsigned char* data);
    int read(const std::u16string& path, int firstSector, int count, unsigned char* data);
    void reset();

private:
    bool rangeValid(int firstSector, int count) const;
    void journal(const std::string& line);

    mutable std::mutex mutex_;
    std::set<int> booted_;
};

std::string toUtf8(const std::u16string& text);

}  // namespace rkemu
