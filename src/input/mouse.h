#pragma once
// Mouse look: edge turning in rotation mode 0, centre turning in mode 1.

#include <cstdint>

#include "world/world.h"

namespace ts {

enum class MouseButton { Left, Right, Middle, Other };

// MouseX := x; in mode 0 the eight edge tests turn Yaw. `clientWidth` is the
// main window's current client width.
void FormMouseMove(World& w, int32_t x, int32_t clientWidth);

// Right or middle button: OrbitMode := 0.
void FormMouseDown(World& w, MouseButton button);

// Tick of the mouse-look timer. In mode 1 turns Yaw by the cursor's offset from
// the centre and returns true: the window must then put the cursor back at the
// client point (clientWidth div 2, clientHeight div 2). In mode 0 returns false.
bool Timer3Timer(World& w, int32_t clientWidth);

// The popup menu's two rotation items.
void PM1_S_T_V_V_CentrClick(World& w);
void PM1_S_T_V_V_KrayClick(World& w);

}  // namespace ts
