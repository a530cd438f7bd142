// What the shell asks of the person and of the process, behind one small object so tests can answer
// the boxes, skip the waits and see the exit instead of ending the test.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

class ShellSeams {
public:
    virtual ~ShellSeams() = default;

    // An information box with a single Yes button (also the default).
    virtual void information(const QString& title, const QString& text);
    // A warning box with a single Yes button.
    virtual void warning(const QString& title, const QString& text);
    // A question with Yes and No and no default; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
    // Ends the process with code, or by the signal that asked the tool to end (a test seam may
    // return instead).
    virtual void exitProcess(int code);
    // Blocks the calling thread; used by the start-up's wait for a camera. Returns early when a
    // signal asks the tool to end.
    virtual void sleepMs(int ms);
    // True once a signal (SIGINT, SIGTERM, SIGHUP) has asked the tool to end.
    virtual bool endRequested();
    // Text that the start-up writes to standard output.
    virtual void print(const QString& text);
    // The part of the screen that windows may take (without task bars and docks); empty when there
    // is no screen.
    virtual QRect availableScreenArea();
};

// The seams of the running program: message boxes, exit(), a real sleep that a signal cuts short,
// the primary screen.
ShellSeams& defaultShellSeams();
