// The tool's application object: refuses to be the second running copy of the tool on this machine,
// by holding a 1-byte shared-memory segment for its whole life.
#pragma once

#include <QApplication>

class QSharedMemory;
class QSocketNotifier;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr const char* kInstanceKey = "SharedMemoryForOnlyOneInstance";

    SingleApplication(int& argc, char** argv, const QString& key = kInstanceKey);
    ~SingleApplication() override;

    // True when this process now holds the marker. A marker left by a copy that ended without
    // detaching (a crash, SIGKILL) is cleared first. While it is held, SIGINT, SIGTERM and SIGHUP
    // release it before they end the process (a second one of them ends it at once).
    bool isFirstInstance();
    // Detaches the marker and destroys the shared-memory object with the semaphore it made, so that
    // no other user meets either; called before every way out of the process.
    void releaseInstanceMarker();

private:
    void releaseOnSignals();
    void onSignal();

    QString key_;
    QSharedMemory* sharedMemory_;
    QSocketNotifier* signalNotifier_ = nullptr;
};
