// The tool's application object: refuses to be the second running copy of the tool on this machine,
// and turns the signals that ask a process to end into an orderly end.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class EndDeadline;
class QSocketNotifier;

// The single-instance marker: an exclusive advisory lock (flock) held on a file for the life of the
// process. The kernel drops the lock when the process ends, however it ends (SIGKILL, a crash, an
// exit from a library), so no copy can leave a marker behind that refuses the next start. The file
// itself stays; only the lock says that a copy runs.
class InstanceLock {
public:
    enum Result { Taken, HeldElsewhere, Unusable };
    // Who the file is for: every user of the machine, or only the user running this process (created
    // readable by that user alone, and refused when another user owns it).
    enum class Users { All, OnlyMe };

    // The lock file of key in dir, for every user: "<dir>/MorvexRArez-<key>.lock".
    InstanceLock(const QString& dir, const QString& key);
    InstanceLock(const QString& path, Users users);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The file may lie in a world-writable sticky folder: it is opened read-only, never through a
    // symbolic link, and only when it is a regular file; a new one for every user is created
    // readable by all, whatever the umask, so the next user's copy can lock it too.
    Result take();
    void release();
    bool held() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    // Why the last take() gave Unusable.
    const QString& error() const { return error_; }

private:
    QString path_;
    Users users_ = Users::All;
    QString error_;
    int fd_ = -1;
};

// The folder of the lock file: $MORVEX_INSTANCE_DIR, else "/tmp", one folder that every user of the
// machine shares (a per-user temp folder would let each user run a copy).
QString instanceLockDir();

// The tool's marker: the file in the shared folder, which keeps every user's copies apart. Anyone can
// put something there under its name that no copy can lock (a file only its owner reads, a FIFO);
// that must not keep the tool from starting, so the user's own marker stands in: one in the user's
// runtime folder, else a file beside the shared one named with the user id. With none usable the
// tool starts without a marker.
class InstanceMarker {
public:
    // runtimeDir: the user's runtime folder, empty when there is none.
    InstanceMarker(const QString& sharedDir, const QString& key, const QString& runtimeDir, uint uid);

    // Taken, or HeldElsewhere when another copy holds the first usable marker; Unusable when no
    // marker could be used at all.
    InstanceLock::Result take();
    void release();
    // The marker held, if any.
    QString path() const;
    // What could not be used and what stood in, one line each, for the log.
    const QStringList& notes() const { return notes_; }

private:
    std::vector<std::unique_ptr<InstanceLock>> locks_;  // in the order they are tried
    QStringList notes_;
};

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr const char* kInstanceKey = "SharedMemoryForOnlyOneInstance";
    // How long after the first signal the tool may take to end in order (cameras that answer close
    // well within it); past it the process ends by the signal, whatever still waits on a camera.
    // $MORVEX_END_DEADLINE_MS sets another (tests of the orderly end give it room on a busy machine).
    static constexpr int kEndDeadlineMs = 2500;

    SingleApplication(int& argc, char** argv, const QString& key = kInstanceKey);
    ~SingleApplication() override;

    // False when another copy holds the marker. A marker that cannot be used refuses no start: the
    // log says what stood in for it, or that the tool runs without one.
    bool isFirstInstance();
    // Drops the marker; the process's end drops it as well.
    void releaseInstanceMarker();

    // From here on SIGINT, SIGTERM and SIGHUP ask the tool to end: endSignal() tells at once,
    // endRequested() once the event loop runs (when nothing is connected to it the event loop
    // quits). A second signal ends the process at once, and so does the end deadline after the first.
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

    InstanceMarker marker_;
    std::unique_ptr<EndDeadline> deadline_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool endReported_ = false;
};
