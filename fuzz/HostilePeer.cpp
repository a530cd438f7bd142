#include "HostilePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace morvexfuzz {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

host::UniqueFd loopbackSocket(int type, uint16_t* port) {
    host::UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return fd;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && ::listen(fd.get(), 4) != 0) ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return host::UniqueFd();
    *port = ntohs(address.sin_port);
    return fd;
}

bool Pieces::fixed(std::size_t n, const uint8_t** piece, std::size_t* length) {
    if (empty()) return false;
    *piece = data_ + at_;
    *length = std::min(n, size_ - at_);
    at_ += *length;
    return true;
}

bool Pieces::counted(const uint8_t** piece, std::size_t* length) {
    if (empty()) return false;
    const std::size_t n = data_[at_++];
    *piece = data_ + at_;
    *length = std::min(n, size_ - at_);
    at_ += *length;
    return true;
}

bool Pieces::rest(const uint8_t** piece, std::size_t* length) {
    return fixed(size_ - at_, piece, length);
}

}  // namespace morvexfuzz
