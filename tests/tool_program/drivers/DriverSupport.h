// What the tool drivers share: seams that print every box and answer it themselves, and a run of the
// tool's own entry and parts that hands the main window to the driver once it is ready.
#pragma once

#include <functional>

#include "ShellSeams.h"

class VevozIziveruradEriviz;

class AnsweringSeams : public ShellSeams {
public:
    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    // Prints the question and answers Yes.
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    void exitProcess(int code) override;
};

// Runs the tool with argv[1] as its instance key; once the window shows and every panel has reported,
// calls drive once, in the GUI thread. Returns what the tool's entry returns.
int runDrivenTool(int& argc, char** argv, AnsweringSeams& seams,
                  const std::function<void(VevozIziveruradEriviz*)>& drive);
