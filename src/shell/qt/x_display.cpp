#include "shell/qt/x_display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace ts {

std::string XDisplayProblem() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "no X display to open: DISPLAY is not set. The program's windows need an X "
               "server (on a Wayland desktop, Xwayland).";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (!failed) return {};
    return std::string("cannot open the X display '") + name +
           "' (DISPLAY). The program's windows need an X server (on a Wayland desktop, "
           "Xwayland).";
}

}  // namespace ts
