// The USB upgrade sequence over the vendor library, run in a thread of its own: find the device in
// upgrade mode, download the loader, write and verify the image, restart the device.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class RkUpgradeLibrary;

// Percentage of an image written, on whole KiB; an image under 1 KiB counts 0 until it is complete.
int upgradePercent(int64_t position, int64_t size);

class Worker : public QObject {
    Q_OBJECT
public:
    Worker();

    void setLibrary(RkUpgradeLibrary* library) { library_ = library; }
    void setFiles(const QString& firmwarePath, const QString& loaderPath);
    // Replaces the pause after the loader download (tests skip it).
    void setSleep(std::function<void(int)> sleep) { sleep_ = std::move(sleep); }
    // Asks a running sequence to end at its next step; any thread.
    void requestStop() { stop_ = true; }

    // Writes the image from firstSector and reads it back from 32 KiB on; false at the first failure.
    bool writeFirmware(const std::u16string& devicePath, const QString& imagePath, int firstSector);

public slots:
    void slotUpgrade();

signals:
    void sigStatus(QString info);
    void sigProgress(int value);
    void sigWorkFinish(bool status);

private:
    void report(const QString& text);
    void fail(const QString& text);
    bool pause(int ms);

    RkUpgradeLibrary* library_ = nullptr;
    QString firmwarePath_;
    QString loaderPath_;
    QString status_;
    std::function<void(int)> sleep_;
    std::atomic<bool> stop_{false};
};
