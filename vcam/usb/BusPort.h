// One interface's socket on the virtual USB bus: attached in one step (listen under a private
// name, then rename to the device path), removed only while it is still this port's own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "host/BusSocket.h"

namespace vcam {

class BusPort {
public:
    BusPort(std::string folder, std::string devicePath);
    ~BusPort();
    BusPort(const BusPort&) = delete;
    BusPort& operator=(const BusPort&) = delete;

    // Appears on the bus. 0, or -errno (-EEXIST when a live device has the same path).
    int Attach();
    // Takes the socket off the bus (hosts see the removal); the listening socket stays open.
    void Remove();
    // Removes the socket and closes the listening socket.
    void Close();
    int ListenFd() const { return listenFd_.get(); }
    bool Attached() const { return inode_.load() != 0; }

private:
    const std::string folder_;
    const std::string devicePath_;
    host::UniqueFd listenFd_;
    std::atomic<ino_t> inode_{0};
};

}  // namespace vcam
