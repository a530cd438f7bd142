#include "DeviceSources.h"

#include <mutex>

#include "session/Upgrade.h"

namespace {

class BusUsbSource : public UsbSource, private DeviceDetect::Notifier {
public:
    explicit BusUsbSource(std::string busFolder) : busFolder_(std::move(busFolder)) {}
    ~BusUsbSource() override { unwatch(); }

    std::vector<UsbDeviceRecord> enumerate() override { return EnumUSBDevice(busFolder_); }

    bool watch(Handler handler) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handler_ = std::move(handler);
        }
        detect_ = std::make_unique<DeviceDetect>(busFolder_);
        return detect_->Initialize(this);
    }

    void unwatch() override {
        detect_.reset();  // joins the detector's thread
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = nullptr;
    }

private:
    bool OnDeviceChange(const DeviceChangeEvent& event) override {
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handler = handler_;
        }
        return handler ? handler(event) : true;
    }

    const std::string busFolder_;
    std::mutex mutex_;
    Handler handler_;
    std::unique_ptr<DeviceDetect> detect_;
};

}  // namespace

std::unique_ptr<UsbSource> makeBusUsbSource(const std::string& busFolder) {
    return std::make_unique<BusUsbSource>(busFolder);
}

DeviceSources makeHostDeviceSources() {
    DeviceSources sources;
    sources.usb = makeBusUsbSource();
    sources.upgrade = makeUpgradeHooks();
    return sources;
}
