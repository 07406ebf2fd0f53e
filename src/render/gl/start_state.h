#pragma once
// The state of the context a frame finds, as the damage rule compares it
// between frames (damage_rule.cpp): everything a frame's pixels depend on
// that the seam does not set afresh in every frame.

#include <vector>

#include "render/gl_sink.h"
#include "render/gl/held_batch.h"

namespace ts::damage {

// The caps the seam holds, in the batching sink's order (CapIndex).
inline constexpr Cap kHeldCaps[batching::kCaps] = {
    Cap::PointSmooth, Cap::LineSmooth, Cap::PolygonSmooth, Cap::CullFace, Cap::Lighting, Cap::ColorMaterial,
    Cap::Fog,         Cap::DepthTest,  Cap::Blend,         Cap::Texture2D, Cap::Light0};

// Appends the state to `s`: matrices and stack depths, viewport, scissor,
// the held caps and many others, the bound texture and draw framebuffer,
// blending, fog, hints, clear values, depth and colour masks and functions,
// polygon mode and offset, point size and line width, the alpha test, the
// lights and the texture environment. Asks for depth clamping and the
// assembly programs only where the driver has them; gives whether depth
// clamping is on. Neither the material nor the current attributes are read
// (reading them makes Mesa take pending current values at another time than
// the frame's own calls would, which was seen to change lit pixels).
bool ReadStartState(std::vector<float>& s, bool depthClampExt, bool programsExt);

}  // namespace ts::damage
