/*
 * Puts a listening socket at the device path in the bus folder, so a host can never connect to a
 * socket that is not yet listening. The port remembers that socket's inode and removes the path
 * only while the path still leads to that inode. Attached simply means the remembered inode is
 * nonzero.
 */
#include "BusPort.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/UsbBus.h"

namespace vcam {

namespace {
// Shared by every port in the process, so ports that attach at the same time get different private
// names.
std::atomic<uint32_t> portCounter{0};
}

BusPort::BusPort(std::string folder, std::string devicePath)
    : folder_(std::move(folder)), devicePath_(std::move(devicePath)) {}

BusPort::~BusPort() {
    Close();
}

int BusPort::Attach() {
    if (Attached()) return 0;
    if (devicePath_.empty()) return -EINVAL;
    if (const int rc = host::ensureBusFolder(folder_); rc != 0) return -rc;
    // A socket of the same path left by a device that ended without detaching is removed; a
    // live one keeps its place.
    const std::string path = folder_ + "/" + devicePath_;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // A successful connect means some device is still listening at that path, so this port
        // gives way.
        const int probe = host::connectBusSocket(folder_, devicePath_);
        if (probe >= 0) {
            ::close(probe);
            return -EEXIST;
        }
        ::unlink(path.c_str());
    }
    const std::string privateName =
        ".port-" + std::to_string(::getpid()) + "-" + std::to_string(portCounter.fetch_add(1));
    const std::string privatePath = folder_ + "/" + privateName;
    ::unlink(privatePath.c_str());
    const int fd = host::listenBusSocket(folder_, privateName);
    if (fd < 0) return fd;
    host::UniqueFd listenFd(fd);
    // The socket is already listening before the rename makes it visible at the device path.
    if (::rename(privatePath.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(privatePath.c_str());
        return -err;
    }
    listenFd_ = std::move(listenFd);
    // The fallback value 1 keeps Attached true if the second lstat fails.
    inode_.store(::lstat(path.c_str(), &st) == 0 ? st.st_ino : 1);
    return 0;
}

void BusPort::Remove() {
    const ino_t inode = inode_.exchange(0);
    const std::string path = folder_ + "/" + devicePath_;
    struct stat st {};
    // If another device has since taken the path, the inode differs and its socket stays. exchange
    // lets only the first of several Remove calls unlink.
    if (inode != 0 && ::lstat(path.c_str(), &st) == 0 && st.st_ino == inode) ::unlink(path.c_str());
}

void BusPort::Close() {
    Remove();
    listenFd_.reset();
}

}  // namespace vcam
