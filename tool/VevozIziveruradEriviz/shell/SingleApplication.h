// The tool's application object: refuses to be the second running copy of the tool on this machine,
// and turns the signals that ask a process to end into an orderly end.
#pragma once

#include <QApplication>
#include <QString>

class QSocketNotifier;

// The single-instance marker: an exclusive advisory lock (flock) held on a file for the life of the
// process. The kernel drops the lock when the process ends, however it ends (SIGKILL, a crash, an
// exit from a library), so no copy can leave a marker behind that refuses the next start. The file
// itself stays; only the lock says that a copy runs.
class InstanceLock {
public:
    enum Result { Taken, HeldElsewhere, Unusable };

    // The lock file of key in dir: "<dir>/MorvexRArez-<key>.lock".
    InstanceLock(const QString& dir, const QString& key);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The file is shared by every user of the machine, in a world-writable sticky folder: it is
    // opened read-only, never through a symbolic link, and only when it is a regular file; a new one
    // is created readable by all, whatever the umask, so the next user's copy can lock it too.
    Result take();
    void release();
    bool held() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    // Why the last take() gave Unusable.
    const QString& error() const { return error_; }

private:
    QString path_;
    QString error_;
    int fd_ = -1;
};

// The folder of the lock file: $MORVEX_INSTANCE_DIR, else "/tmp", one folder that every user of the
// machine shares (a per-user temp folder would let each user run a copy).
QString instanceLockDir();

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr const char* kInstanceKey = "SharedMemoryForOnlyOneInstance";

    SingleApplication(int& argc, char** argv, const QString& key = kInstanceKey);
    ~SingleApplication() override;

    // True when this process now holds the marker (a file that cannot be used counts as another
    // copy running, with a line in the log saying why).
    bool isFirstInstance();
    // Drops the marker; the process's end drops it as well.
    void releaseInstanceMarker();

    // From here on SIGINT, SIGTERM and SIGHUP ask the tool to end: endSignal() tells at once,
    // endRequested() once the event loop runs (when nothing is connected to it the event loop
    // quits). A second signal ends the process at once.
    void catchEndingSignals();
    // The signal that asked the tool to end; 0 while none has.
    static int endSignal();
    // Blocks for up to ms, returning early when a signal asks the tool to end; true when one has.
    static bool waitForEndSignal(int ms);
    // The tool's own way out: drops the marker, flushes standard output and ends the process by the
    // signal that asked for the end (so its parent sees how it ended), else with code.
    [[noreturn]] static void endProcess(int code);
    // Ends the process by the signal that asked for the end, if one did; else returns.
    static void endBySignal();
    // An exit() that the tool did not make (Qt's when the X display goes) ends the process at once
    // with its status instead of running the static destructors under the frame threads, which
    // still run. Called once the window exists, so that its statics are older than the guard.
    static void guardForeignExits();
    // The tool's own end by return from main: the guard stands aside.
    static void ownExit();

signals:
    void endRequested();

private:
    void onSignal();

    InstanceLock lock_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool endReported_ = false;
};
