#include "shell/qt/program.h"

#include <QCoreApplication>

#include "shell/qt/form_zastavka.h"
#include "shell/qt/frm_gl.h"

namespace ts {

TfrmGL* StartProgram(World& w) {
    Formzastavka = new TFormzastavka();
    // Let the splash window reach the screen before the long start-up runs.
    QCoreApplication::processEvents();
    frmGL = new TfrmGL(w);
    if (frmGL->ShowAfterCreate()) frmGL->showMaximized();
    return frmGL;
}

}  // namespace ts
