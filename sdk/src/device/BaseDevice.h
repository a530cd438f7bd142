// One opened camera: a copy of its description and one session per session description.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platforms/IO.h"
#include "types.h"

class BaseSession;

class BaseDevice {
public:
    explicit BaseDevice(const DeviceInfo& info);
    virtual ~BaseDevice();

    BaseDevice(const BaseDevice&) = delete;
    BaseDevice& operator=(const BaseDevice&) = delete;

    virtual BaseSession* GetSession(int index);
    virtual int OpenSessions();
    virtual int GetSN(char* buffer, int length);
    virtual int NotifyConnectStatus(int status);
    // The stream links of the sessions, looked at without talking to the camera: Down when one
    // is gone, Up when one is up, else Unknown.
    virtual LinkState StreamLink() const;

    // Stops and closes every session (before the device is dropped).
    void CloseSessions();

    const DeviceInfo& info() const { return info_; }
    int sessionCount() const { return static_cast<int>(sessions_.size()); }

private:
    DeviceInfo info_;
    std::vector<std::unique_ptr<BaseSession>> sessions_;
};
