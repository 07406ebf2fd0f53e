#pragma once
// Whether the X server the program's windows go to can be reached, asked
// before the application object exists: Qt's X11 platform ends the process
// when it cannot connect, with no word of what to do.

#include <string>

namespace ts {

// Empty when the display named by DISPLAY opens; else a message naming it.
std::string XDisplayProblem();

}  // namespace ts
