/*
 * AnsweringSeams turns every message box and question into a line on standard output, so a test
 * can read what the tool showed, and it answers each question Yes. runDrivenTool runs the tool's
 * own entry with argv[1] as the instance key. It polls the new window every 20 ms and hands it to
 * the driver once.
 */
#include "DriverSupport.h"

#include <QTimer>
#include <memory>

#include "ToolEntry.h"
#include "ToolParts.h"
#include "VevozIziveruradEriviz.h"

void AnsweringSeams::information(const QString& title, const QString& text) {
    print("box " + title + "|" + text + "\n");
}

void AnsweringSeams::warning(const QString& title, const QString& text) {
    // Printed in the same "box title|text" form, so tests cannot tell a warning from an
    // information box.
    information(title, text);
}

bool AnsweringSeams::question(QWidget*, const QString& title, const QString& text) {
    print("question " + title + "|" + text + "\n");
    return true;
}

void AnsweringSeams::exitProcess(int code) {
    print(QString("exit %1\n").arg(code));
    ShellSeams::exitProcess(code);
}

int runDrivenTool(int& argc, char** argv, AnsweringSeams& seams,
                  const std::function<void(VevozIziveruradEriviz*)>& drive) {
    // Without a key it returns 2 before any part of the tool is made.
    if (argc < 2) return 2;
    const QString key = QString::fromLocal8Bit(argv[1]);
    const ToolParts parts = makeToolParts();
    return runTool(argc, argv, key, seams, [&]() -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<VevozIziveruradEriviz>(parts, seams);
        VevozIziveruradEriviz* w = window.get();
        // The timer is parented to the window, so it is deleted with it.
        auto* poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, [w, poll, drive] {
            if (!w->initFinished() || !w->isVisible()) return;
            // The timer is stopped before drive, so drive runs only once even if it spins the
            // event loop.
            poll->stop();
            drive(w);
        });
        poll->start(20);
        return window;
    });
}

// Fontconfig's cache and D-Bus's connection data live as long as the process; LeakSanitizer
// reads these at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
