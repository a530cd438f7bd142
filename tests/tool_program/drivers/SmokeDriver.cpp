// The whole tool (shell, the parts of this build, the real SDK) with one difference to the program:
// once every panel has reported it closes the window itself and answers Yes to the exit question.
// Usage: tool_smoke_driver <instance key>
#include "DriverSupport.h"
#include "VevozIziveruradEriviz.h"

int main(int argc, char** argv) {
    AnsweringSeams seams;
    return runDrivenTool(argc, argv, seams, [&seams](VevozIziveruradEriviz* w) {
        seams.print(QString("ready %1\n").arg(w->panes().size()));
        w->close();
    });
}
