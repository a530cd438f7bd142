// MorvexRArez: the desktop tool for the Morvex time-of-flight cameras.
#include <memory>

#include "ShellSeams.h"
#include "SingleApplication.h"
#include "ToolEntry.h"
#include "ToolParts.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: fontconfig's cache and D-Bus's connection data live as long as the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
#endif

int main(int argc, char** argv) {
    ShellSeams& seams = defaultShellSeams();
    const ToolParts parts = makeToolParts();
    return runTool(argc, argv, SingleApplication::kInstanceKey, seams, [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<VevozIziveruradEriviz>(parts, seams);
    });
}
