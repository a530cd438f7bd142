// Runs the tool's entry with a plain window, for the single-instance tests.
// Usage: tool_instance_probe <key> hold|exit|quick
//   hold:  prints "ready" once the window shows and quits when a line arrives on standard input;
//   exit:  as hold, but ends through the seams' process exit, as the tool's window does;
//   quick: quits as soon as the window shows.
// Boxes are printed as "box <title>|<text>" instead of shown.
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ShellSeams.h"
#include "ToolEntry.h"

namespace {

class PrintingSeams : public ShellSeams {
public:
    void warning(const QString& title, const QString& text) override {
        print("box " + title + "|" + text + "\n");
    }
    void information(const QString& title, const QString& text) override { warning(title, text); }
};

}  // namespace

// Fontconfig keeps a cache for the life of the process; LeakSanitizer reads these at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const QString key = QString::fromLocal8Bit(argv[1]);
    const bool exit = std::strcmp(argv[2], "exit") == 0;
    const bool hold = exit || std::strcmp(argv[2], "hold") == 0;
    PrintingSeams seams;
    return runTool(argc, argv, key, seams, [&]() -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<QWidget>();
        if (hold) {
            auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window.get());
            QObject::connect(input, &QSocketNotifier::activated, [exit, &seams] {
                if (exit)
                    seams.exitProcess(0);
                else
                    QApplication::quit();
            });
            QTimer::singleShot(0, [] {
                std::puts("ready");
                std::fflush(stdout);
            });
        } else {
            QTimer::singleShot(0, [] { QApplication::quit(); });
        }
        return window;
    });
}
