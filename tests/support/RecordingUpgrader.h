// An upgrade object that keeps what a session hands it and does nothing with it: the image's path
// and record, and how many upgrades began.
#pragma once

#include <string>

#include "session/UpgradeLink.h"

class RecordingUpgrader : public FirmwareUpgrader {
public:
    void SetStatusCallback(UpgradeStatusCallback callback) override { callback_ = callback; }
    UpgradeStatusCallback StatusCallback() const override { return callback_; }
    void Begin(const std::string& imagePath, const FirmwareImage& image) override {
        path = imagePath;
        this->image = image;
        ++begun;
    }

    std::string path;
    FirmwareImage image;
    int begun = 0;

private:
    UpgradeStatusCallback callback_ = nullptr;
};
