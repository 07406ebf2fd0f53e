#include "shell/qt/program.h"

#include <QPalette>

#include "shell/qt/form_zastavka.h"
#include "shell/qt/frm_gl.h"
#include "widgets/window_frame.h"

namespace ts {

TfrmGL* StartProgram(World& w) {
    Formzastavka = new TFormzastavka();
    // The splash window is on screen, painted and in its place before the long
    // start-up runs without looking at the event queue.
    WaitUntilShown(Formzastavka, 3000);
    frmGL = new TfrmGL(w);
    if (frmGL->ShowAfterCreate()) {
        // Until the first frame is painted the window shows its own purple.
        SetNativeBackground(frmGL, frmGL->palette().color(QPalette::Window));
        ShowMaximizedAtOnce(frmGL);
    }
    return frmGL;
}

}  // namespace ts
