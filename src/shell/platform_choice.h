#pragma once
// Which Qt platform the program runs on. Its view is a native X11 window
// drawn through GLX, and its windows ask the X window manager for their
// frames, so it runs on the X11 platform (xcb): on a Wayland desktop through
// Xwayland. A platform the user named (-platform, or QT_QPA_PLATFORM) is
// taken when it is xcb or a list that holds xcb; any other is refused with a
// message saying why, before Qt would try to load it.

#include <string>

namespace ts {

struct PlatformChoice {
    // What QT_QPA_PLATFORM is set to before the application object exists;
    // empty when the program cannot run on what was named.
    std::string platform;
    std::string error;  // why not, naming what was asked for and where
};

// `named` is the -platform option's value (empty when none was given),
// `environment` the value of QT_QPA_PLATFORM (empty when unset). The option
// wins over the environment, as it does in Qt. A value is Qt's: a platform
// name with its options after a colon ("xcb:nomitshm"), or several such,
// separated by semicolons, tried in turn.
PlatformChoice ChoosePlatform(const std::string& named, const std::string& environment);

}  // namespace ts
