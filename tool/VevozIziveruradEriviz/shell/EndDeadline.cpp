#include "EndDeadline.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace {

constexpr char kArm = 'a';
constexpr char kStop = 's';

// The next byte within timeoutMs (-1: no limit); 0 when none came. Any byte but kStop arms.
char nextByte(int fd, int timeoutMs) {
    pollfd wake = {fd, POLLIN, 0};
    if (::poll(&wake, 1, timeoutMs) <= 0) return 0;  // EINTR: the caller looks again
    char byte = 0;
    return ::read(fd, &byte, 1) == 1 ? byte : 0;
}

}  // namespace

EndDeadline::EndDeadline(int ms, std::function<void()> expire) : ms_(ms), expire_(std::move(expire)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;  // no deadline: the process ends as it can
    thread_ = std::thread([this] { run(); });
}

EndDeadline::~EndDeadline() {
    if (thread_.joinable()) {
        const char stop = kStop;
        (void)!::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void EndDeadline::arm() {
    const char arm = kArm;
    (void)!::write(wake_[1], &arm, 1);
}

void EndDeadline::run() {
    char byte = 0;
    while ((byte = nextByte(wake_[0], -1)) == 0) {
    }
    if (byte == kStop) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms_);
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
        if (nextByte(wake_[0], static_cast<int>(left)) == kStop) return;
    }
    expire_();
}
