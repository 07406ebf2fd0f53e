#pragma once
// The view-volume test and the clip classes: which primitives may share a
// driver draw call without moving a pixel (see clip_classes.cpp).

#include <cstddef>
#include <cstdint>

#include "render/gl/context_facts.h"
#include "render/gl/held_batch.h"
#include "render/gl/view_state.h"

namespace ts::batching {

constexpr int8_t kClassAny = 0, kClassInside = 1, kClassOutside = 2, kClassUnsure = 3;

// A corner of a block being added: its clip class and clip coordinates.
struct Corner {
    double clip[4];
    int8_t cls;
};
Corner CornerOf(const ViewState& view, const Vertex& v);

// The class of the primitive whose corners are corners[local[0..count)]:
// kClassAny may go into any draw call, kClassInside and kClassOutside only
// into calls of their own class, kClassUnsure into a call of its own.
// smoothed: points or lines drawn smoothed.
int8_t PrimitiveClass(const ViewState& view, const ContextFacts& facts, const Corner* corners,
                      const uint8_t* local, size_t count, bool smoothed);

// Whether a quad or triangle (or polygon: `count` corners) lies wholly
// beyond one plane of the view volume, with a margin, so that it cannot
// produce a fragment.
bool OutsideView(const ViewState& view, const Vertex* v, size_t count);

}  // namespace ts::batching
