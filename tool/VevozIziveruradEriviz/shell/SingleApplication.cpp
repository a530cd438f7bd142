#include "SingleApplication.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSharedMemory>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kReleasingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the signal handler, read by the event loop.
int g_signalPipe[2] = {-1, -1};

extern "C" void onReleasingSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(g_signalPipe[1], &number, 1);
    // If the event loop does not get to it, the same signal again ends the process at once.
    std::signal(signal, SIG_DFL);
    errno = saved;
}

}  // namespace

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv), key_(key), sharedMemory_(new QSharedMemory(key, this)) {}

SingleApplication::~SingleApplication() {
    releaseInstanceMarker();
}

bool SingleApplication::isFirstInstance() {
    if (!sharedMemory_) sharedMemory_ = new QSharedMemory(key_, this);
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
    if (!sharedMemory_->create(1, QSharedMemory::ReadWrite)) return false;
    releaseOnSignals();
    return true;
}

void SingleApplication::releaseInstanceMarker() {
    // Detaching alone keeps the semaphore that guards the segment (and its key file); only the
    // object's destruction removes them.
    delete sharedMemory_;
    sharedMemory_ = nullptr;
}

void SingleApplication::releaseOnSignals() {
    if (signalNotifier_ || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signalNotifier_ = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, &SingleApplication::onSignal);
    for (int signal : kReleasingSignals)
        std::signal(signal, onReleasingSignal);
}

void SingleApplication::onSignal() {
    unsigned char number = 0;
    if (::read(g_signalPipe[0], &number, 1) != 1) return;
    releaseInstanceMarker();
    // The process ends as the signal would have ended it.
    std::signal(number, SIG_DFL);
    std::raise(number);
}
