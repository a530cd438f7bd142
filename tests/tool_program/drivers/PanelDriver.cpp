// The whole tool (shell, the parts of this build, the real SDK) driven through its panel: once the
// start button is released it starts the cameras, changes the background threshold and the depth
// range on the panel, reads both back from the camera, then closes the window and answers Yes.
// Usage: tool_panel_driver <instance key>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "Cam_Control_Single.h"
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

void drive(VevozIziveruradEriviz* w, ShellSeams& seams) {
    Cam_Control_Single& camera = *Cam_Control_Single::getInstance();
    auto* start = w->findChild<QPushButton*>("pushButton");
    seams.print(QString("start enabled %1\n").arg(start && start->isEnabled()));
    if (start) start->click();
    auto* controls = w->findChild<QGroupBox*>("groupBox_13");
    seams.print(QString("panel enabled %1\n").arg(controls && controls->isEnabled()));

    auto* threshold = w->findChild<QSpinBox*>("spinBox_BG");
    if (threshold) {
        const int wanted = threshold->value() == 30 ? 31 : 30;
        threshold->setValue(wanted);
        // The camera keeps ten times the shown value; the panel's fill shows a tenth of it.
        seams.print(QString("threshold %1 %2\n").arg(wanted).arg(camera.getThreshold(0) / 10));
    }
    auto* ranges = w->findChild<QComboBox*>("depRangeComBox");
    if (ranges && ranges->count() > 1) {
        const int before = camera.getDepthRange(0);
        const int index = ranges->currentIndex() == 0 ? 1 : 0;
        ranges->setCurrentIndex(index);
        const int wanted = ranges->currentText().mid(5, 1).toInt();
        seams.print(QString("range %1 %2 %3\n").arg(wanted).arg(camera.getDepthRange(0)).arg(before));
    }
    w->close();
}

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
            drive(w, seams);
        });
        poll->start(20);
        return window;
    });
}
