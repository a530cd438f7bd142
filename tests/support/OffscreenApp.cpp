/*
 * One QApplication per test process, created on first use on the offscreen platform with the
 * tool's resources registered, and a wait that pumps its events until a predicate holds.
 */
#include "OffscreenApp.h"

#include <QElapsedTimer>
#include <QThread>

#include "ToolEntry.h"

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "tool_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // This must be set before the QApplication is constructed, because the constructor chooses
        // its platform then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        registerToolResources();
        return a;
    }();
    return *app;
}

bool processUntil(const std::function<bool()>& pred, int timeoutMs) {
    // This creates the application if no earlier call has.
    qtApp();
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Fontconfig keeps a cache for the life of the process; LeakSanitizer reads these at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
