// Terrain Sandbox: program entry.

#include <memory>

#include "shell/qt/application.h"
#include "shell/qt/frm_gl.h"
#include "shell/qt/program.h"
#include "world/world.h"

int main(int argc, char** argv) {
    // The one World of the process; it outlives every window.
    auto world = std::make_unique<ts::World>();
    ts::SetProgramSurfaceFormat();
    int code = 0;
    {
        ts::TApplication app(argc, argv);
        ts::TfrmGL* mainWindow = ts::StartProgram(*world);
        code = app.exec();
        delete mainWindow;
    }
    return code;
}
