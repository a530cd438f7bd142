/*
 * Watches the bus folder with inotify and passes each socket that appears, and each entry that
 * goes away, to the callback as a Change. Start creates the folder if needed, opens a non-blocking
 * inotify descriptor, adds a watch on the folder and hands the descriptor to a Watcher thread that
 * owns it. Stop destroys the Watcher, whose destructor stops and joins the thread. The thread
 * polls in 50 ms slices between stop checks and returns on its own when the read fails or the
 * folder is dropped.
 */
#include "DeviceNotify.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "BusSocket.h"
#include "UsbBus.h"
#include "device/StoppableThread.h"

namespace host {

namespace {
constexpr auto kPollSlice = std::chrono::milliseconds(50);
constexpr uint32_t kArrivalMask = IN_CREATE | IN_MOVED_TO;
constexpr uint32_t kRemovalMask = IN_DELETE | IN_MOVED_FROM;
}  // namespace

class DeviceNotify::Watcher : public StoppableThread {
public:
    Watcher(std::string folder, UniqueFd fd, Callback callback)
        : StoppableThread("DeviceNotify"),
          folder_(std::move(folder)),
          fd_(std::move(fd)),
          callback_(std::move(callback)) {}
    ~Watcher() override { StopAndJoin(); }

protected:
    void Run() override {
        // Room for 16 events that each carry the longest possible name; aligned like inotify_event
        // so that the casts below are valid.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        while (isRunning()) {
            if (!waitReadable(fd_.get(), kPollSlice)) continue;
            const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            // Walks the packed events: each is a fixed header followed by len name bytes, and a
            // header or name that would run past n ends the batch.
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (at > n) break;
                // IN_IGNORED comes when the watch is dropped and IN_DELETE_SELF when the folder is
                // deleted; in both cases the thread returns and reports nothing more.
                if ((event->mask & (IN_IGNORED | IN_DELETE_SELF)) != 0) return;  // the folder went away
                if (event->len == 0 || (event->mask & IN_ISDIR) != 0) continue;
                // The name is padded with NULs up to len, so strnlen finds its real length.
                const std::string name(event->name, strnlen(event->name, event->len));
                if (!isBusEntryName(name)) continue;
                // An arrival is reported only if stat finds a socket. A removal is reported for
                // any valid name, because the entry is already gone and cannot be checked.
                if ((event->mask & kArrivalMask) != 0 && isSocket(name)) callback_(Change{false, name});
                if ((event->mask & kRemovalMask) != 0) callback_(Change{true, name});
            }
        }
    }

private:
    bool isSocket(const std::string& name) const {
        struct stat st {};
        return ::stat((folder_ + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    const std::string folder_;
    UniqueFd fd_;
    Callback callback_;
};

DeviceNotify::DeviceNotify(std::string busFolder) : folder_(resolveBusFolder(busFolder)) {}

DeviceNotify::~DeviceNotify() {
    Stop();
}

int DeviceNotify::Start(Callback callback) {
    // A second Start while a watcher exists returns 0 and drops the new callback.
    if (watcher_) return 0;
    const int rc = ensureBusFolder(folder_);
    if (rc != 0) return -rc;
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid()) return -errno;
    if (::inotify_add_watch(fd.get(), folder_.c_str(), kArrivalMask | kRemovalMask | IN_DELETE_SELF) < 0) {
        return -errno;
    }
    watcher_ = std::make_unique<Watcher>(folder_, std::move(fd), std::move(callback));
    watcher_->Start();
    return 0;
}

void DeviceNotify::Stop() {
    watcher_.reset();
}

bool DeviceNotify::IsRunning() const {
    return watcher_ && watcher_->isRunning();
}

}  // namespace host
