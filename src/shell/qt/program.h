#pragma once
// The program entry's part after the application object exists: the splash
// window first, then the main window, whose creation runs the start-up
// sequence; the main window is shown maximised unless start-up stopped before
// the splash window was destroyed.

#include "world/world.h"

namespace ts {

class TfrmGL;

// Creates the windows (also stored in Formzastavka and frmGL) and returns the
// main window, shown or not. The caller deletes it after the event loop.
TfrmGL* StartProgram(World& w);

}  // namespace ts
