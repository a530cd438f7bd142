#include "SingleApplication.h"

#include <QSharedMemory>

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv), sharedMemory_(new QSharedMemory(key, this)) {}

SingleApplication::~SingleApplication() {
    releaseInstanceMarker();
    delete sharedMemory_;
}

bool SingleApplication::isFirstInstance() {
    // On this platform a segment outlives a process that was killed while attached. Attaching and
    // detaching a probe removes such a segment when nobody else holds it, and leaves a live one.
    {
        QSharedMemory probe(sharedMemory_->key());
        if (probe.attach(QSharedMemory::ReadOnly)) probe.detach();
    }
    if (sharedMemory_->attach(QSharedMemory::ReadOnly)) {
        sharedMemory_->detach();
        return false;
    }
    return sharedMemory_->create(1, QSharedMemory::ReadWrite);
}

void SingleApplication::releaseInstanceMarker() {
    if (sharedMemory_->isAttached()) sharedMemory_->detach();
}
