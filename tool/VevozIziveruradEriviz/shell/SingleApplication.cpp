/*
 * Handles two jobs for the process: a marker that shows whether another copy runs, and an orderly
 * end on SIGINT, SIGTERM or SIGHUP. The marker is an exclusive flock on one of up to three lock
 * files, tried in turn. The signal handler records the first signal and writes a byte to a pipe,
 * which a QSocketNotifier turns into endRequested on the event loop. It also writes a byte to an
 * EndDeadline that ends the process if the tool takes too long. catchEndingSignals must run first
 * for waitForEndSignal to be cut short.
 */
#include "SingleApplication.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "EndDeadline.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal handler writes to the pipe, on whichever thread it runs; the event loop and
// waitForEndSignal read from it.
std::atomic<int> g_signalRead{-1};
std::atomic<int> g_signalWrite{-1};
std::atomic<int> g_deadlineWrite{-1};
std::atomic<int> g_endSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");
// Set by the tool's own exits, so the on_exit hook lets them run normally.
std::atomic<bool> g_ownExit{false};

extern "C" void onEndingSignal(int signal) {
    const int saved = errno;
    int none = 0;
    // Keeps only the first signal; a later one leaves the recorded number alone.
    g_endSignal.compare_exchange_strong(none, signal);
    // One byte per signal; the reader drains and ignores it, and a write to descriptor -1 simply
    // fails.
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(g_signalWrite.load(), &number, 1);
    (void)!::write(g_deadlineWrite.load(), &number, 1);
    // Should the orderly end not come, the next signal ends the process at once.
    for (int s : kEndingSignals)
        std::signal(s, SIG_DFL);
    errno = saved;
}

// Runs on exit() calls the tool did not start and ends with _exit, which skips the remaining exit
// handlers and static destructors; output is flushed first because _exit does not flush it.
void endAtOnceUnlessOwn(int status, void*) {
    if (g_ownExit) return;
    qDebug() << "SingleApplication exit" << status << "from outside the tool: the process ends at once";
    std::fflush(nullptr);
    ::_exit(status);
}

// Slashes in the key become underscores so the key stays one file name: key "a/b" with suffix
// "-1000" gives MorvexRArez-a_b-1000.lock.
QString lockFileName(const QString& key, const QString& suffix = QString()) {
    return "MorvexRArez-" + QString(key).replace('/', '_') + suffix + ".lock";
}

// $XDG_RUNTIME_DIR when it names an absolute path; XDG has a relative one ignored.
QString runtimeDir() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return dir.startsWith('/') ? dir : QString();
}

}  // namespace

InstanceLock::InstanceLock(const QString& dir, const QString& key) : path_(dir + "/" + lockFileName(key)) {}

InstanceLock::InstanceLock(const QString& path, Users users) : path_(path), users_(users) {}

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::Result InstanceLock::take() {
    if (fd_ >= 0) return Taken;
    error_.clear();
    const QByteArray path = QFile::encodeName(path_);
    // Read-only is enough for flock; O_NONBLOCK keeps a FIFO planted under the name from blocking.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    int failure = 0;
    // Another copy may create the file between the two opens, or remove it.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = ::open(path.constData(), kFlags);
        // Only a missing file leads on to creating it; any other failure ends the attempts.
        if (fd >= 0 || (failure = errno) != ENOENT) break;
        const mode_t mode = users_ == Users::All ? 0644 : 0600;
        fd = ::open(path.constData(), kFlags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode);  // whatever the umask: it must not keep the next user out
            break;
        }
        // EEXIST means another copy created the file first, so the next attempt opens it.
        if ((failure = errno) != EEXIST) break;
    }
    if (fd < 0) {
        error_ =
            failure == ELOOP ? QString("a symbolic link") : QString::fromLocal8Bit(std::strerror(failure));
        return Unusable;
    }
    struct stat st;
    // A file with a second hard link is refused, as is any file that is not a regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        error_ = "not a regular file of its own";
        ::close(fd);
        return Unusable;
    }
    // Another user's file could be locked by that user at will.
    if (users_ == Users::OnlyMe && st.st_uid != ::geteuid()) {
        error_ = "owned by another user";
        ::close(fd);
        return Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        failure = errno;
        ::close(fd);
        // This is the one result that isFirstInstance treats as another copy running.
        if (failure == EWOULDBLOCK) return HeldElsewhere;
        error_ = QString::fromLocal8Bit(std::strerror(failure));
        return Unusable;
    }
    fd_ = fd;
    return Taken;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // drops the lock; the file stays for the next copy
    fd_ = -1;
}

QString instanceLockDir() {
    const QString dir = qEnvironmentVariable("MORVEX_INSTANCE_DIR");
    return dir.isEmpty() ? QString("/tmp") : dir;
}

// Tried in this order: the shared lock, then one in the runtime directory for this user only, then
// a per-user lock in the shared directory.
InstanceMarker::InstanceMarker(const QString& sharedDir, const QString& key, const QString& runtimeDir,
                               uint uid) {
    locks_.push_back(std::make_unique<InstanceLock>(sharedDir, key));
    if (!runtimeDir.isEmpty())
        locks_.push_back(std::make_unique<InstanceLock>(runtimeDir + "/" + lockFileName(key),
                                                        InstanceLock::Users::OnlyMe));
    locks_.push_back(std::make_unique<InstanceLock>(
        sharedDir + "/" + lockFileName(key, "-" + QString::number(uid)), InstanceLock::Users::OnlyMe));
}

InstanceLock::Result InstanceMarker::take() {
    notes_.clear();
    for (const auto& lock : locks_) {
        const InstanceLock::Result result = lock->take();
        // The first usable lock decides, whether taken or held elsewhere; later locks are tried
        // only after unusable ones.
        if (result != InstanceLock::Unusable) {
            if (result == InstanceLock::Taken && lock != locks_.front())
                notes_ << QString("the marker is %1").arg(lock->path());
            return result;
        }
        notes_ << QString("%1 cannot be used: %2").arg(lock->path(), lock->error());
    }
    notes_ << "no marker can be used: the tool starts without one";
    return InstanceLock::Unusable;
}

void InstanceMarker::release() {
    for (const auto& lock : locks_)
        lock->release();
}

QString InstanceMarker::path() const {
    for (const auto& lock : locks_)
        if (lock->held()) return lock->path();
    return QString();
}

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv), marker_(instanceLockDir(), key, runtimeDir(), ::geteuid()) {}

SingleApplication::~SingleApplication() {
    // Stops the handler from writing to the descriptor that deadline_ handed out, before that
    // member goes away.
    g_deadlineWrite = -1;
    releaseInstanceMarker();
}

bool SingleApplication::isFirstInstance() {
    const InstanceLock::Result result = marker_.take();
    for (const QString& note : marker_.notes())
        qDebug() << "SingleApplication::isFirstInstance" << note;
    // Unusable also counts as first, so the tool starts without a marker.
    return result != InstanceLock::HeldElsewhere;
}

void SingleApplication::releaseInstanceMarker() {
    marker_.release();
}

void SingleApplication::catchEndingSignals() {
    int ends[2];
    // A second call does nothing; if the pipe cannot be made, the signals stay uncaught and
    // waitForEndSignal falls back to a plain sleep.
    if (signalNotifier_ || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_signalRead = ends[0];
    g_signalWrite = ends[1];
    bool given = false;
    const int setting = qEnvironmentVariableIntValue("MORVEX_END_DEADLINE_MS", &given);
    // Only a positive setting counts: unset, 0 or a negative value gives kEndDeadlineMs.
    const int ms = given && setting > 0 ? setting : kEndDeadlineMs;
    deadline_ = std::make_unique<EndDeadline>(ms, [ms] {
        qDebug() << "SingleApplication the tool has not ended" << ms << "ms after signal" << endSignal()
                 << ": the process ends, the cameras that did not answer left open";
        endBySignal();
    });
    g_deadlineWrite = deadline_->armDescriptor();
    signalNotifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, &SingleApplication::onSignal);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The handlers go in last, once the pipe, the deadline and the notifier they rely on exist.
    for (int s : kEndingSignals)
        sigaction(s, &action, nullptr);
}

int SingleApplication::endSignal() {
    return g_endSignal.load();
}

bool SingleApplication::waitForEndSignal(int ms) {
    const int readEnd = g_signalRead.load();
    if (readEnd < 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return endSignal() != 0;
    }
    QElapsedTimer clock;
    clock.start();
    // The pipe is never drained here, so after a signal poll returns at once and the loop ends on
    // endSignal. Any other wake recomputes the time left: with 500 ms asked and 120 gone, 380
    // remain.
    for (qint64 left = ms; endSignal() == 0 && left > 0; left = ms - clock.elapsed()) {
        pollfd wake = {readEnd, POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(left));  // EINTR: a handler ran; the loop looks again
    }
    return endSignal() != 0;
}

void SingleApplication::onSignal() {
    unsigned char number = 0;
    // The read end is non-blocking, so this loop empties the pipe and stops when read returns -1.
    while (::read(g_signalRead.load(), &number, 1) == 1) {
    }
    if (endReported_ || endSignal() == 0) return;
    endReported_ = true;
    qDebug() << "SingleApplication signal" << endSignal() << "ends the tool";
    emit endRequested();
    // When nothing listens for endRequested, the event loop is left directly.
    if (!isSignalConnected(QMetaMethod::fromSignal(&SingleApplication::endRequested))) quit();
}

void SingleApplication::endProcess(int code) {
    g_ownExit = true;
    if (auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance()))
        app->releaseInstanceMarker();
    std::fflush(nullptr);
    // If a signal asked for the end, the process dies by that signal here and exit is never
    // reached.
    endBySignal();
    std::exit(code);
}

void SingleApplication::endBySignal() {
    const int signal = endSignal();
    if (signal == 0) return;
    g_ownExit = true;
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SingleApplication::guardForeignExits() {
    static bool guarded = false;
    // Registered once per process; a failed registration is tried again on the next call.
    if (!guarded) guarded = ::on_exit(endAtOnceUnlessOwn, nullptr) == 0;
}

void SingleApplication::ownExit() {
    g_ownExit = true;
}
