#pragma once
// The frame clock and the status labels: the repaint timer's tick (ground
// follow and animation step), the frames-per-second text, and the labels that
// change the camera step and the repaint interval.

#include <cstdint>
#include <string>

#include "world/world.h"

namespace ts {

// Ground follow (in OrbitMode 1) and the animation step of one Timer1 tick.
// The window requests the repaint between the two.
void Timer1GroundFollow(World& w);
void Timer1AnimationStep(World& w);

// Label8's new caption ("реал. FPS=" and the frame count); resets FrameCount.
std::string Timer2Caption(World& w);

// CamStep - 1 and + 1; each returns its label's new caption.
std::string Label1Click(World& w);
std::string Label2Click(World& w);

// The repaint interval after a click on "снизить FPS" (+10 ms) and on
// "Ускорить FPS" (-10 ms), modulo 2^32.
uint32_t Label5Interval(uint32_t interval);
uint32_t Label6Interval(uint32_t interval);

}  // namespace ts
