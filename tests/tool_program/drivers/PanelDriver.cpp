// The whole tool (shell, the parts of this build, the real SDK) driven through its panel: once the
// start button is released it starts the cameras, changes the background threshold and the depth
// range on the panel, reads both back from the camera, then closes the window and answers Yes.
// Usage: tool_panel_driver <instance key>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>

#include "Cam_Control_Single.h"
#include "DriverSupport.h"
#include "VevozIziveruradEriviz.h"

namespace {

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

int main(int argc, char** argv) {
    AnsweringSeams seams;
    return runDrivenTool(argc, argv, seams, [&seams](VevozIziveruradEriviz* w) { drive(w, seams); });
}
