/*
 * Runs the tool's whole life inside one scope, so the application object and the instance marker
 * it holds are gone before the process decides how to end. The order matters: the log handler goes
 * in once the application exists, signals are caught only after the marker test, resources are
 * registered before the window is built, and the exit guard is set after the window so that the
 * window's statics are older than it.
 */
#include "ToolEntry.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QtPlugin>

#include "ShellSeams.h"
#include "SingleApplication.h"
#include "ToolLog.h"

void registerToolResources() {
    Q_INIT_RESOURCE(VevozIziveruradEriviz);
}

void unregisterToolResources() {
    Q_CLEANUP_RESOURCE(VevozIziveruradEriviz);
}

bool useToolFont() {
    // A missing family leaves the application font as it was.
    if (!QFontDatabase().families().contains(kToolFontFamily)) return false;
    QFont font = QApplication::font();
    font.setFamily(kToolFontFamily);
    QApplication::setFont(font);
    return true;
}

int runTool(int& argc, char** argv, const QString& instanceKey, ShellSeams& seams,
            const WindowFactory& makeWindow) {
    int result = 0;
    {
        SingleApplication app(argc, argv, instanceKey);
        qInstallMessageHandler(logMessageHandler);
        if (!app.isFirstInstance()) {
            seams.warning("Waring", "The Other Instance is Running!");
            return kOtherInstanceExitCode;
        }
        app.catchEndingSignals();
        qDebug() << QString("version  %1").arg(kToolVersion);
        if (!useToolFont()) qDebug() << "runTool" << kToolFontFamily << "is not installed";
        registerToolResources();
        std::unique_ptr<QWidget> window = makeWindow();
        SingleApplication::guardForeignExits();
        window->show();
        result = app.exec();
        // The window is destroyed while the application still exists and before its resources are
        // unregistered.
        window.reset();
        unregisterToolResources();
    }
    // The event loop ended because a signal asked for it: the process ends as that signal ends it.
    SingleApplication::endBySignal();
    SingleApplication::ownExit();
    return result;
}
