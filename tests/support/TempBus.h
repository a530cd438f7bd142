// A temporary virtual USB bus for one test: a fresh folder that MORVEX_USB_BUS points at, with
// the application-data folder beside it, removed when the test ends.
#pragma once

#include <time.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

class TempBus {
public:
    TempBus() : bus_(dir_.path() + "/bus") {
        ::setenv("MORVEX_USB_BUS", bus_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1);
        // Cameras that other tests announce on the network stay out of this one.
        ::setenv("MORVEX_NETWORK_DISCOVERY", "0", 0);
    }
    const std::string& path() const { return bus_; }
    const std::string& root() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string bus_;
};

// Polls pred every few milliseconds until it holds or the time-out passes.
template <typename Pred>
bool eventually(Pred pred, int timeoutMs = 3000) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (pred()) return true;
        struct timespec ts {
            0, 5 * 1000 * 1000
        };
        nanosleep(&ts, nullptr);
    }
    return pred();
}
