// The whole tool (shell, the parts of this build, the real SDK) with one difference to the program:
// once every panel has reported it prints where the window stands, closes the window itself and
// answers Yes to the exit question.
// Usage: tool_smoke_driver <instance key>
#include <QScreen>

#include "DriverSupport.h"
#include "VevozIziveruradEriviz.h"

namespace {

// The window's shown widgets that do not lie wholly in the screen's available area.
QStringList offScreen(QWidget* window) {
    const QRect area = window->screen()->availableGeometry();
    QStringList names;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && !area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
            names << w->objectName();
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    AnsweringSeams seams;
    return runDrivenTool(argc, argv, seams, [&seams](VevozIziveruradEriviz* w) {
        seams.print(QString("ready %1\n").arg(w->panes().size()));
        const QRect g = w->frameGeometry();
        seams.print(QString("window %1x%2+%3+%4\n").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()));
        seams.print("off screen: " + offScreen(w).join(" ") + "\n");
        w->close();
    });
}
