#include "UpgradeLink.h"

#include <mutex>

namespace upgrade_link {
namespace {
struct Slot {
    std::mutex mutex;
    std::shared_ptr<FirmwareUpgrader> upgrader;
};

// Never destroyed, like the upgrade object's own slot: nothing of it runs at process exit.
Slot& slot() {
    static auto* s = new Slot();
    return *s;
}
}  // namespace

std::shared_ptr<FirmwareUpgrader> current() {
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.upgrader;
}

void install(std::shared_ptr<FirmwareUpgrader> upgrader) {
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.upgrader = std::move(upgrader);
}

}  // namespace upgrade_link
