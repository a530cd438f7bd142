/*
 * Builds the sources this host offers. The USB source wraps a DeviceDetect hot-plug detector on a
 * bus folder and forwards its events to the handler that watch last installed; a mutex guards that
 * handler against the detector's thread.
 */
#include "DeviceSources.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "EnumSocketDevice.h"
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
            // The handler is stored before the detector exists, so an event raised during
            // Initialize already finds it.
            handler_ = std::move(handler);
        }
        detect_ = std::make_unique<DeviceDetect>(busFolder_);
        return detect_->Initialize(this);
    }

    void unwatch() override {
        // The detector goes first, so no event is in flight when the handler is cleared.
        detect_.reset();  // joins the detector's thread
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = nullptr;
    }

private:
    bool OnDeviceChange(const DeviceChangeEvent& event) override {
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Copied under the lock and called outside it, so a slow handler never blocks watch or
            // unwatch.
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
    // MORVEX_NETWORK_DISCOVERY=0 keeps a process away from the network cameras.
    const char* network = std::getenv("MORVEX_NETWORK_DISCOVERY");
    // Only the exact text "0" turns discovery off; "false" or "00" still enable it.
    if (network == nullptr || std::strcmp(network, "0") != 0)
        sources.network = std::make_unique<EnumSocketDevice>();
    sources.upgrade = makeUpgradeHooks();
    return sources;
}
