// The tool's application object: refuses to be the second running copy of the tool on this machine,
// by holding a 1-byte shared-memory segment for its whole life.
#pragma once

#include <QApplication>

class QSharedMemory;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr const char* kInstanceKey = "SharedMemoryForOnlyOneInstance";

    SingleApplication(int& argc, char** argv, const QString& key = kInstanceKey);
    ~SingleApplication() override;

    // True when this process now holds the marker. A marker left by a copy that ended without
    // detaching (a crash, SIGKILL) is cleared first.
    bool isFirstInstance();
    // Detaches the marker; called before every way out of the process.
    void releaseInstanceMarker();

private:
    QSharedMemory* sharedMemory_;
};
