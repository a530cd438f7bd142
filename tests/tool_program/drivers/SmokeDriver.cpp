// The whole tool (shell, the parts of this build, the real SDK) with one difference to the program:
// once every panel has reported it closes the window itself and answers Yes to the exit question.
// Usage: tool_smoke_driver <instance key>
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "ShellSeams.h"
#include "ToolEntry.h"
#include "ToolParts.h"
#include "VevozIziveruradEriviz.h"

namespace {

class AnsweringSeams : public ShellSeams {
public:
    void information(const QString& title, const QString& text) override {
        print("box " + title + "|" + text + "\n");
    }
    void warning(const QString& title, const QString& text) override { information(title, text); }
    bool question(QWidget*, const QString& title, const QString& text) override {
        print("question " + title + "|" + text + "\n");
        return true;
    }
    void exitProcess(int code) override {
        print(QString("exit %1\n").arg(code));
        ShellSeams::exitProcess(code);
    }
};

}  // namespace

// Fontconfig's cache and D-Bus's connection data live as long as the process; LeakSanitizer
// reads these at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\n";
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const QString key = QString::fromLocal8Bit(argv[1]);
    AnsweringSeams seams;
    const ToolParts parts = makeToolParts();
    return runTool(argc, argv, key, seams, [&]() -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<VevozIziveruradEriviz>(parts, seams);
        VevozIziveruradEriviz* w = window.get();
        auto* poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, [w, poll, &seams] {
            if (!w->initFinished() || !w->isVisible()) return;
            poll->stop();
            seams.print(QString("ready %1\n").arg(w->panes().size()));
            w->close();
        });
        poll->start(20);
        return window;
    });
}
