#pragma once
// The selection frame's routine: mode 1 draws it, 2 raises and 3 lowers the
// nodes under it, 5 pours 50 tenths of water on each of them; 0, 4 and 6..255
// do nothing. Nodes outside the grid are skipped.

#include <cstdint>

#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

// `gl` is needed by mode 1 only; with no sink, mode 1 draws nothing.
void redactramk(World& w, uint8_t mode, GlSink* gl = nullptr);

}  // namespace ts
