/*
 * Drives one upgrade run on the worker thread. slotUpgrade scans for devices, takes the first one
 * in upgrade mode, downloads the loader and pauses. writeFirmware then writes the image chunk by
 * chunk, reads it back for comparison, and finally the device is reset. Every failure goes through
 * fail, which reports its text and emits sigWorkFinish(false). stop_ may be set from another
 * thread; pause and each chunk of the write and verify loops poll it.
 */
#include "Worker.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <vector>

#include "RkUpgradeLibrary.h"

namespace {

constexpr int kChunkBytes = 16384;
// The first 32 KiB are written and not read back.
constexpr int64_t kVerifyStart = 32768;
// The sector where verification starts, counted from firstSector, is byte 32768 divided by the
// library's sector size.
constexpr int kVerifySectorOffset = kVerifyStart / kRkSectorBytes;

std::u16string toPath(const QString& text) {
    // The copy takes exactly size() UTF-16 units, and std::u16string supplies the terminator that
    // c_str needs.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// The device path of a record, read no further than the record's own field.
std::u16string devicePathOf(const RK_DEVICE_INFO& info) {
    const char16_t* p = info.devicePath;
    // The search stops one unit short of the field's end, so a path filling the whole field is cut
    // to kRkDevicePathUnits - 1 units.
    return std::u16string(p, std::find(p, p + kRkDevicePathUnits - 1, u'\0'));
}

}  // namespace

int upgradePercent(int64_t position, int64_t size) {
    const int64_t sizeKiB = size / 1024;
    // Under 1 KiB the result is 0 or 100. For example, size 512 gives 0 until position reaches
    // 512.
    if (sizeKiB == 0) return position >= size && size > 0 ? 100 : 0;
    // For example, position 5000 and size 10000 give 4 * 100 / 9 = 44. The result reaches 100 once
    // position/1024 reaches 9, at 9216.
    return static_cast<int>((position / 1024) * 100 / sizeKiB);
}

Worker::Worker() : QObject(nullptr) {}

void Worker::setFiles(const QString& firmwarePath, const QString& loaderPath) {
    firmwarePath_ = firmwarePath;
    loaderPath_ = loaderPath;
}

void Worker::report(const QString& text) {
    status_ = text;
    emit sigStatus(status_);
}

void Worker::fail(const QString& text) {
    report(text);
    emit sigWorkFinish(false);
}

bool Worker::pause(int ms) {
    if (sleep_) {
        sleep_(ms);
    } else {
        // The built-in wait sleeps in 50 ms steps, so a stop request ends it within one step. A
        // custom sleep_ cannot be cut short this way.
        for (int waited = 0; waited < ms && !stop_; waited += 50)
            QThread::msleep(50);
    }
    return !stop_;
}

void Worker::slotUpgrade() {
    status_.clear();
    if (!library_) return fail("No found device!");
    RK_DEVICE_INFO* devices = nullptr;
    const int count = library_->RK_ScanDeviceW(&devices);
    if (count <= 0 || !devices) return fail("No found device!");

    std::u16string devicePath;
    bool found = false;
    // The first device in upgrade mode is taken, and later ones are ignored.
    for (int i = 0; i < count && !found; ++i) {
        if (devices[i].mode == kRkModeUpgrade) {
            devicePath = devicePathOf(devices[i]);
            found = true;
        }
    }
    if (!found) return fail("No found device to upgrade!");

    report("Download Boot ...");
    const std::u16string loader = toPath(loaderPath_);
    if (library_->RKD_DownloadBoot_W(devicePath.c_str(), loader.c_str()) != 0)
        return fail("Download Boot failed!");
    report("Download Boot ok");
    // pause returns false after a stop request, so a stopped run ends as a failed firmware
    // download. The image is written from sector 0.
    if (!pause(1000) || !writeFirmware(devicePath, firmwarePath_, 0))
        return fail("Download firmware failed!");

    status_ = "upgrade success!";
    library_->RK_ResetRockusb(0, 0);
    emit sigStatus(status_);
    emit sigWorkFinish(true);
}

bool Worker::writeFirmware(const std::u16string& devicePath, const QString& imagePath, int firstSector) {
    QFile file(imagePath);
    // A missing or empty image has nothing to write: never reported as a finished upgrade.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const int64_t size = file.size();
    if (size <= 0) return false;

    std::vector<unsigned char> written(kChunkBytes), readBack(kChunkBytes);
    auto chunkOf = [size](int64_t position) {
        return static_cast<int>(std::min<int64_t>(kChunkBytes, size - position));
    };
    // Rounds up: a chunk one byte past a whole number of sectors takes one more sector.
    auto sectorsOf = [](int chunk) { return (chunk + kRkSectorBytes - 1) / kRkSectorBytes; };

    int64_t position = 0;
    int sector = firstSector;
    int lastPercent = 0;
    while (position < size) {
        if (stop_) return false;
        // Zeroing each pass pads a short last chunk with zeros up to its whole sector count.
        std::fill(written.begin(), written.end(), 0);
        const int chunk = chunkOf(position);
        const int sectors = sectorsOf(chunk);
        if (file.read(reinterpret_cast<char*>(written.data()), chunk) != chunk) return false;
        if (library_->RKD_WriteLBA_W(devicePath.c_str(), sector, sectors, written.data()) != 0) return false;
        position += chunk;
        sector += sectors;
        const int percent = upgradePercent(position, size);
        // Progress is emitted only when the whole percentage changes, not once per chunk.
        if (percent != lastPercent) {
            lastPercent = percent;
            emit sigStatus(QString("write firmware...%1 percent").arg(percent));
            emit sigProgress(percent);
        }
    }

    // An image of 32 KiB or less has nothing to read back and counts as verified.
    if (size <= kVerifyStart) return true;
    if (!file.seek(kVerifyStart)) return false;
    position = kVerifyStart;
    sector = firstSector + kVerifySectorOffset;
    // The check phase reports from its own start, but percentages are still taken over the whole
    // image.
    lastPercent = 0;
    while (position < size) {
        if (stop_) return false;
        std::fill(written.begin(), written.end(), 0);
        std::fill(readBack.begin(), readBack.end(), 0);
        const int chunk = chunkOf(position);
        const int sectors = sectorsOf(chunk);
        if (file.read(reinterpret_cast<char*>(written.data()), chunk) != chunk) return false;
        if (library_->RKD_ReadLBA_W(devicePath.c_str(), sector, sectors, readBack.data()) != 0) return false;
        position += chunk;
        sector += sectors;
        // Only the chunk's own bytes are compared; the padding read back past them is ignored.
        if (!std::equal(written.begin(), written.begin() + chunk, readBack.begin())) return false;
        const int percent = upgradePercent(position, size);
        if (percent != lastPercent) {
            lastPercent = percent;
            emit sigStatus(QString("check firmware...%1 percent").arg(percent));
        }
    }
    return true;
}
