// MorvexRArez: the desktop tool for the Morvex time-of-flight cameras.
#include <memory>

#include "ShellSeams.h"
#include "SingleApplication.h"
#include "ToolEntry.h"
#include "ToolParts.h"

int main(int argc, char** argv) {
    ShellSeams& seams = defaultShellSeams();
    const ToolParts parts = makeToolParts();
    return runTool(argc, argv, SingleApplication::kInstanceKey, seams, [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<VevozIziveruradEriviz>(parts, seams);
    });
}
