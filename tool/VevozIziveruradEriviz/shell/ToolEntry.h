// The program's start: single-instance test, log, version line, the main window and the event loop.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class ShellSeams;

// The tool's version, logged at start.
constexpr const char* kToolVersion = "2.3.8.3";
// Exit code of a second copy of the tool.
constexpr int kOtherInstanceExitCode = -42;

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// The family the tool's texts are set in: it has every character they use, the full-width colon
// among them (the set-up installs it).
constexpr const char* kToolFontFamily = "WenQuanYi Micro Hei";
// Makes kToolFontFamily the application's font when it is installed; false when it is not.
bool useToolFont();

// Registers the compiled-in images under :/VevozIziveruradEriviz/Resources/ (idempotent per pair).
void registerToolResources();
void unregisterToolResources();

// Runs the tool: returns the event loop's result, or kOtherInstanceExitCode when another copy holds
// instanceKey (see InstanceLock). Every message is logged to "log.txt" beside the program. A
// SIGINT, SIGTERM or SIGHUP in any phase ends the tool: the window ends it in order when it takes
// SingleApplication::endRequested, else the event loop ends; the process then ends by the signal.
int runTool(int& argc, char** argv, const QString& instanceKey, ShellSeams& seams,
            const WindowFactory& makeWindow);
